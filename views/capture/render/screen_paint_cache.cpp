/*
 * Keeps blurred tiles of the picture and soft shadow images between paints, so repeated paints
 * reuse them. setPicture drops all tiles when the picture or the stage size changes and works out
 * the blur strength in picture pixels. paintBlurred maps a stage rect into picture pixels and
 * fetches each 256-pixel tile it touches through blurredTile, which blurs a tile the first time it
 * is asked for and stores it. The tiles are then drawn scaled back to the stage. calloutShadow and
 * markerShadow build a blurred silhouette once per size, keyed in quarter pixels, and return a
 * reference into their maps.
 */
#include "views/capture/render/screen_paint_cache.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <functional>

#include "views/capture/render/blur.h"

namespace kb::views::capture {

namespace {

// Tiles are addressed by column and row index, so the same picture area always lands on the same
// key whatever rect asked for it.
constexpr int kTile = 256;  // picture pixels

QRectF qRectOf(const Rect& r) {
    return {r.x, r.y, r.width, r.height};
}

// The image is padded by `margin` on every side so a later blur can spread past the shape's edges.
// The size is rounded up, so a box 100.2 wide with margin 20 gives 101 + 40 = 141 pixels. The
// translate puts the shape's origin at (margin, margin).
QImage silhouette(QSizeF size, int margin, const std::function<void(QPainter&)>& draw) {
    QImage image(int(std::ceil(size.width())) + 2 * margin,
                 int(std::ceil(size.height())) + 2 * margin, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(margin, margin);
    draw(p);
    return image;
}

}  // namespace

void ScreenPaintCache::setPicture(const QImage& image, QSizeF stage) {
    // The same cacheKey and stage mean the same pixels at the same scale, so the stored tiles stay
    // valid. Any other change clears them, because their content and blur strength depend on both.
    if (image.cacheKey() == picture_.cacheKey() && stage == stage_) return;
    picture_ = image;
    stage_ = stage;
    tiles_.clear();
    sigma_ = 0;
    if (!picture_.isNull() && stage_.width() > 0 && stage_.height() > 0) {
        // The blur is given in stage pixels; sigma_ scales it by the mean of the two scales. A
        // 2000-px-wide picture on a 1000-px stage (2:1 both ways) gives 4 * 2 = 8. A null picture
        // or an empty stage leaves sigma_ at 0, and paintBlurred then paints nothing.
        const double kx = picture_.width() / stage_.width();
        const double ky = picture_.height() / stage_.height();
        sigma_ = kScreenBlurSigma * (kx + ky) / 2;
    }
}

const QImage& ScreenPaintCache::blurredTile(int column, int row) {
    // The row goes in the high 32 bits and the column in the low 32, so each pair of non-negative
    // indices gets a key of its own.
    const std::uint64_t key = std::uint64_t(std::uint32_t(row)) << 32 | std::uint32_t(column);
    auto it = tiles_.find(key);
    if (it != tiles_.end()) return it->second;
    // The tile with as much of its neighbourhood as the blur reaches; beyond the
    // picture's edges the edge pixels repeat.
    const QRect tile =
        QRect(column * kTile, row * kTile, kTile, kTile).intersected(picture_.rect());
    const int reach = blurReach(sigma_);
    const QRect region = tile.adjusted(-reach, -reach, reach, reach).intersected(picture_.rect());
    QImage blurred = picture_.copy(region).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    gaussianBlur(blurred, sigma_, BlurEdge::Extend);
    // Only the tile's own pixels are kept, cut out at its offset inside `region`; the reach margin
    // only fed the blur. Tiles on the right or bottom edge are smaller than kTile because `tile`
    // was clipped to the picture.
    return tiles_[key] = blurred.copy(tile.translated(-region.topLeft()));
}

void ScreenPaintCache::paintBlurred(QPainter& p, const Rect& rect) {
    // A sigma_ of 0 means no picture or no stage. Returning here also keeps the scale divisions
    // below from dividing by a zero stage size.
    if (sigma_ <= 0) return;
    const double kx = picture_.width() / stage_.width();
    const double ky = picture_.height() / stage_.height();
    // Converts the stage rect to picture pixels, grows it to whole pixels and clips it to the
    // picture. For example, x 10.3 with width 5 at kx 2 covers 20.6 to 30.6, which aligns to 20 to
    // 31.
    const QRect region = QRectF(rect.x * kx, rect.y * ky, rect.width * kx, rect.height * ky)
                             .toAlignedRect()
                             .intersected(picture_.rect());
    if (region.isEmpty()) return;
    p.save();
    // Tiles meet without seams when their edges are not smoothed.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setClipRect(qRectOf(rect), Qt::IntersectClip);
    // Dividing the first and last covered pixel by the tile side gives the tile range. bottom()
    // and right() are inclusive, so a region ending at pixel 255 stays in tile 0.
    for (int row = region.top() / kTile; row <= region.bottom() / kTile; ++row) {
        for (int column = region.left() / kTile; column <= region.right() / kTile; ++column) {
            const QImage& tile = blurredTile(column, row);
            // Picture coordinates are divided by the scale to place each tile back on the stage,
            // at the tile's own, possibly shorter, size. The clip set above trims the tiles to
            // `rect`.
            const QRectF target(column * kTile / kx, row * kTile / ky, tile.width() / kx,
                                tile.height() / ky);
            p.drawImage(target, tile);
        }
    }
    p.restore();
}

const ScreenPaintCache::Shadow& ScreenPaintCache::calloutShadow(QSizeF box) {
    // Rounded quarter-pixel sizes are the key, so boxes that differ by less than about an eighth
    // of a pixel share one shadow.
    const std::pair<int, int> key(int(std::lround(box.width() * 4)),
                                  int(std::lround(box.height() * 4)));
    auto it = calloutShadows_.find(key);
    if (it != calloutShadows_.end()) return it->second;
    // The map is bounded: once it holds more than 64 sizes it is emptied and refilled on demand. A
    // reference from an earlier call therefore holds only until a call that clears.
    if (calloutShadows_.size() > 64) calloutShadows_.clear();
    // 0 8px 18px black at 0x2e: a blur radius of 18 is a deviation of 9.
    constexpr double kSigma = 9;
    // The margin is the blur's reach plus one pixel, so the blurred tail fits inside the image.
    const int margin = blurReach(kSigma) + 1;
    QImage image = silhouette(box, margin, [&](QPainter& p) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(QPointF(0, 0), box), 8, 8);
        p.fillPath(shape, QColor(0, 0, 0, 0x2e));
    });
    gaussianBlur(image, kSigma, BlurEdge::Transparent);
    // The offset is from the box's top-left: back by the margin for the padding, then 8 px down. A
    // margin of m places the image at (-m, 8 - m).
    return calloutShadows_[key] = Shadow{std::move(image), QPointF(-margin, 8 - margin)};
}

const ScreenPaintCache::Shadow& ScreenPaintCache::markerShadow(double diameter) {
    // Unlike the callout shadows, this map has no size limit.
    const int key = int(std::lround(diameter * 4));
    auto it = markerShadows_.find(key);
    if (it != markerShadows_.end()) return it->second;
    // 0 1px 3px black at 0x6b.
    constexpr double kSigma = 1.5;
    const int margin = blurReach(kSigma) + 1;
    QImage image = silhouette(QSizeF(diameter, diameter), margin, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 0x6b));
        p.drawEllipse(QRectF(0, 0, diameter, diameter));
    });
    gaussianBlur(image, kSigma, BlurEdge::Transparent);
    // Same placement as the callout shadow, but only 1 px down: (-m, 1 - m).
    return markerShadows_[key] = Shadow{std::move(image), QPointF(-margin, 1 - margin)};
}

}  // namespace kb::views::capture
