#pragma once

#include <QWidget>

#include "views/capture/geometry.h"
#include "views/capture/model/annotation.h"

namespace kb::views::capture {

class CaptureController;

// One of eight resize squares. Pressing it holds the pointer until release, so the drag
// goes on outside the square; moves and the release go to the controller's gesture.
class ResizeHandle : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kSide = 14;  // the 8 px square with its two halos

    ResizeHandle(Handle handle, CaptureController& controller, QWidget* face);
    Handle handle() const { return handle_; }
    // A pressed handle stays up while the drag passes through sizes without handles.
    bool isPressed() const { return pressed_; }
    // Centres the square on its point of the rect.
    void placeOn(const Rect& rect);

  protected:
    // Starts the gesture; returns whether it did.
    virtual bool press() = 0;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    CaptureController& controller_;

  private:
    Point facePoint(QMouseEvent* event) const;

    Handle handle_;
    bool pressed_ = false;
};

// The handles of a valid selection: "Resize nw" ...
class SelectionHandle : public ResizeHandle {
    Q_OBJECT
  public:
    SelectionHandle(Handle handle, CaptureController& controller, QWidget* face);

  protected:
    bool press() override;
};

// The handles of the chosen rectangle, blur or highlight: "Resize Rectangle nw" ...
class AnnotationHandle : public ResizeHandle {
    Q_OBJECT
  public:
    AnnotationHandle(Handle handle, CaptureController& controller, QWidget* face);
    void setType(AnnotationType type);

  protected:
    bool press() override;
};

}  // namespace kb::views::capture
