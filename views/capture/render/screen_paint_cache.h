#pragma once

#include <QImage>
#include <QPainter>
#include <QSizeF>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "views/capture/geometry.h"

namespace kb::views::capture {

// On-screen blur strength in stage pixels.
inline constexpr double kScreenBlurSigma = 4;

// What the on-screen look keeps between paints. The picture is blurred tile by tile,
// each tile once, when a blur area first covers it: painting a blur area, moved or
// not, then costs copies of tiles. Soft shadows are kept per size.
class ScreenPaintCache {
  public:
    // The picture under the stage; changing it (or the stage size) drops everything.
    void setPicture(const QImage& image, QSizeF stage);

    // The blurred picture inside rect (stage pixels).
    void paintBlurred(QPainter& p, const Rect& rect);

    // A blurred copy of a filled shape's silhouette, with its offset from the shape.
    struct Shadow {
        QImage image;
        QPointF offset;
    };
    const Shadow& calloutShadow(QSizeF box);
    const Shadow& markerShadow(double diameter);

    const QImage& picture() const { return picture_; }
    QSizeF stage() const { return stage_; }
    std::size_t tileCount() const { return tiles_.size(); }

  private:
    const QImage& blurredTile(int column, int row);

    QImage picture_;
    QSizeF stage_;
    double sigma_ = 0;  // in picture pixels
    std::unordered_map<std::uint64_t, QImage> tiles_;
    std::map<std::pair<int, int>, Shadow> calloutShadows_;  // in 1/4 px
    std::map<int, Shadow> markerShadows_;
};

}  // namespace kb::views::capture
