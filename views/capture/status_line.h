#pragma once

#include <QString>
#include <QWidget>
#include <optional>

#include "views/capture/geometry.h"

namespace kb::views::capture {

class CaptureController;

// Where the status line sits: centred, 16 px above the bottom edge, or 16 px below the
// top edge when the toolbar is in the way down there. `size` is the line's own size.
Point statusLinePosition(Size window, Size size, const std::optional<Rect>& toolbar);

// The capture's status line: the editor's status text beside the toolbar, over an open
// capture with a valid selection, where the outcome of an action ("Image copied", an
// export failure ...) can be read. It lets the pointer through and announces its text
// as its name.
class CaptureStatusLine : public QWidget {
    Q_OBJECT
  public:
    CaptureStatusLine(const CaptureController& controller, QWidget* parent);
    // `toolbar` is where the toolbar is shown, if it is.
    void refresh(const std::optional<Rect>& toolbar);
    const QString& text() const { return text_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    const CaptureController& controller_;
    QString text_;
};

}  // namespace kb::views::capture
