#pragma once

#include <QString>
#include <QWidget>
#include <optional>

#include "views/capture/magnifier_rules.h"

namespace kb::views::capture {

class CaptureController;

// The loupe beside the pointer while the area is chosen: the captured pixels around the
// pointer, enlarged, the pointer's pixel framed, its physical coordinates and its
// colour. It draws the capture's own pixels (no new grab) and lets the pointer through.
class Magnifier : public QWidget {
    Q_OBJECT
  public:
    Magnifier(const CaptureController& controller, QWidget* parent);

    // Follows the pointer and the editor state; hidden when the loupe is not wanted.
    void refresh();

    // The captured pixel at the loupe's centre, when shown.
    std::optional<PixelPoint> centre() const { return centre_; }
    // Where the enlarged pixels are drawn inside the widget.
    QRect zoomArea() const;
    static QSize loupeSize();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    const CaptureController& controller_;
    std::optional<PixelPoint> centre_;
    QString coordinates_;
    QString colour_;
};

}  // namespace kb::views::capture
