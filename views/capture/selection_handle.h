#pragma once

#include <QWidget>

#include "views/capture/geometry.h"

namespace kb::views::capture {

class CaptureController;

// One of the eight resize squares of a valid selection. Pressing it holds the pointer
// until release, so the drag goes on outside the square.
class SelectionHandle : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kSide = 14;  // the 8 px square with its two halos

    SelectionHandle(Handle handle, CaptureController& controller, QWidget* face);
    Handle handle() const { return handle_; }
    // A pressed handle stays up while the drag passes through sizes without handles.
    bool isPressed() const { return pressed_; }
    // Centres the square on its point of the selection.
    void placeOn(const Rect& selection);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    Point facePoint(QMouseEvent* event) const;

    Handle handle_;
    CaptureController& controller_;
    bool pressed_ = false;
};

}  // namespace kb::views::capture
