/*
 * Paints one annotation onto an export surface by visiting its body variant with ExportPainter,
 * which has one call operator per kind of body. drawAnnotation saves the painter, sets
 * antialiasing, source-over blending, full opacity and no pen or brush, runs the visitor and
 * restores, so every operator starts from the same painter state and leaves nothing behind. Each
 * operator maps stage positions into surface pixels through the export area's origin and the
 * per-axis scales, and scales widths and font sizes by their mean. Blur areas are the one kind
 * that read pixels from the capture instead of only drawing shapes.
 */
#include "views/capture/render/export_painter.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "views/capture/render/blur.h"
#include "views/capture/render/paint_support.h"

namespace kb::views::capture {

namespace {

class ExportPainter {
  public:
    // s_ is the mean of the two scales: sx 2 and sy 1 give 1.5 for widths and font sizes, while
    // positions keep each axis's own scale.
    ExportPainter(QPainter& p, const QImage& capture, const Annotation& a, const Rect& area,
                  double sx, double sy)
        : p_(p),
          capture_(capture),
          color_(a.color),
          area_(area),
          sx_(sx),
          sy_(sy),
          s_((sx + sy) / 2) {}

    void operator()(const RectangleShape& r) const {
        const QRectF box = mapRect(r.rect);
        // The ellipse is built around the box centre from absolute half-sizes, so a box with a
        // negative width or height still gives positive radii.
        const bool ellipse =
            r.shapeKind == ShapeKind::Ellipse || r.shapeKind == ShapeKind::FilledEllipse;
        const bool filled =
            r.shapeKind == ShapeKind::FilledRectangle || r.shapeKind == ShapeKind::FilledEllipse;
        QPainterPath path;
        if (ellipse)
            path.addEllipse(box.center(), std::abs(box.width() / 2), std::abs(box.height() / 2));
        else
            path.addRect(box);
        // The fill goes first so the full-colour outline lies over the 26 % tint; the outline is
        // never thinner than one surface pixel.
        if (filled) p_.fillPath(path, withAlpha(color_, 0.26));
        p_.strokePath(path, QPen(qColor(color_), std::max(1.0, r.strokeWidth * s_), Qt::SolidLine,
                                 Qt::FlatCap, Qt::MiterJoin));
    }

    void operator()(const HighlightArea& h) const {
        p_.fillRect(mapRect(h.rect), withAlpha(color_, 0.32));
    }

    void operator()(const BlurArea& b) const {
        const QRectF box = mapRect(b.rect);
        // Capture pixels for the area: the stage rect scaled without subtracting the area's
        // origin, since the capture covers the whole stage. Its size is rounded exactly as box's,
        // so the pixels are copied one to one.
        const QRectF source(roundHalfUp(b.rect.x * sx_), roundHalfUp(b.rect.y * sy_),
                            roundHalfUp(b.rect.width * sx_), roundHalfUp(b.rect.height * sy_));
        // Nothing is drawn for an empty target, an empty source or a missing capture.
        if (box.isEmpty() || source.isEmpty() || capture_.isNull()) return;
        // The patch is drawn on transparent surroundings wide enough for the blur to
        // fade out completely, then laid over the surface.
        const int reach = blurReach(kExportBlurSigma);
        // At sigma 10 the boxes are 19, 19 and 21 wide, so reach is 9 + 9 + 10 = 28 and the patch
        // is 56 pixels wider and taller than the box.
        QImage patch(int(box.width()) + 2 * reach, int(box.height()) + 2 * reach,
                     QImage::Format_ARGB32_Premultiplied);
        // A patch that could not be allocated is skipped.
        if (patch.isNull()) return;
        patch.fill(Qt::transparent);
        {
            // The scope ends this painter before the blur, so the patch is no longer being painted
            // when gaussianBlur rewrites its pixels.
            QPainter pp(&patch);
            pp.setRenderHint(QPainter::SmoothPixmapTransform);
            pp.drawImage(QRectF(reach, reach, box.width(), box.height()), capture_, source);
        }
        gaussianBlur(patch, kExportBlurSigma, BlurEdge::Transparent);
        // Shifting back by reach puts the content exactly over box, with the faded margin
        // spreading around it.
        p_.drawImage(QPointF(box.x() - reach, box.y() - reach), patch);
    }

    void operator()(const ArrowShape& a) const {
        const QPointF start = mapPoint(a.start), end = mapPoint(a.end);
        const double w = std::max(1.0, a.strokeWidth * s_);
        const double angle = std::atan2(end.y() - start.y(), end.x() - start.x());
        // Head length is at least 12 px, otherwise four widths: w 5 gives 20.
        const double head = std::max(12.0, w * 4);
        QPen pen(qColor(color_), w, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        if (a.lineStyle == LineStyle::DashedArrow) {
            // Qt counts dashes in line widths.
            pen.setDashPattern({std::max(8.0, w * 2) / w, std::max(6.0, w * 1.5) / w});
        }
        p_.setPen(pen);
        p_.drawLine(start, end);
        // The pen is cleared so the head polygons are filled only, not outlined with the dashed
        // pen.
        p_.setPen(Qt::NoPen);
        p_.setBrush(qColor(color_));
        // Tip on the point, sides `head` long at 30 degrees either side of the line.
        auto headAt = [&](QPointF tip, double theta) {
            p_.drawPolygon(
                arrowHead(tip, theta, 0, head * std::cos(kPi / 6), head * std::sin(kPi / 6)));
        };
        // Line draws no head; every other style gets one at the end, and DoubleArrow adds one at
        // the start pointing back.
        if (a.lineStyle != LineStyle::Line) headAt(end, angle);
        if (a.lineStyle == LineStyle::DoubleArrow) headAt(start, angle + kPi);
    }

    void operator()(const PencilStroke& stroke) const {
        std::vector<QPointF> points;
        points.reserve(stroke.points.size());
        for (Point pt : stroke.points) points.push_back(mapPoint(pt));
        strokePolyline(p_, points, std::max(1.0, stroke.strokeWidth * s_), qColor(color_));
    }

    void operator()(const TextNote& t) const {
        // Text is at least 8 surface pixels; the outline is 20 % of that, at least 3: size 30
        // gives a 6 px outline.
        const double size = std::max(8.0, t.fontSize * s_);
        const QPainterPath path = textPath(qText(t.text), size, 700, mapPoint(t.at));
        // White outline first, the text's own colour over it.
        QPen outline(Qt::white, std::max(3.0, size * 0.2), Qt::SolidLine, Qt::FlatCap,
                     Qt::MiterJoin);
        outline.setMiterLimit(5);  // a canvas limit of 10 half-widths
        p_.strokePath(path, outline);
        p_.fillPath(path, qColor(color_));
    }

    void operator()(const CalloutNote& c) const {
        const double t = std::max(8.0, c.fontSize * s_);
        // At t 20 the padding is 11.6 across and 8.8 down, so the box is 37.6 high, centred
        // vertically on the anchor.
        const double px = std::max(10.0, t * 0.58), py = std::max(8.0, t * 0.44);
        const QString text = qText(c.text);
        const QPointF at = mapPoint(c.at);
        const double w = textAdvance(text, t, 700) + 2 * px, h = t + 2 * py;
        const double bx = at.x(), by = at.y() - h / 2;
        // The radius is capped at half the box's width and height so opposite corners never
        // overlap.
        const double r = std::min({std::max(8.0, t * 0.35), std::abs(w) / 2, std::abs(h) / 2});
        // Straight edges and one quadratic curve per corner, controlled by the corner.
        QPainterPath box(QPointF(bx + r, by));
        box.lineTo(bx + w - r, by);
        box.quadTo(bx + w, by, bx + w, by + r);
        box.lineTo(bx + w, by + h - r);
        box.quadTo(bx + w, by + h, bx + w - r, by + h);
        box.lineTo(bx + r, by + h);
        box.quadTo(bx, by + h, bx, by + h - r);
        box.lineTo(bx, by + r);
        box.quadTo(bx, by, bx + r, by);
        box.closeSubpath();
        p_.fillPath(box, QColor(255, 255, 255, 240));
        p_.strokePath(box, QPen(qColor(color_), std::max(2.0, t * 0.12), Qt::SolidLine, Qt::FlatCap,
                                Qt::MiterJoin));
        // The label's baseline sits 0.36 t below the anchor, inside the left padding, in the fixed
        // callout ink rather than the annotation colour.
        p_.fillPath(textPath(text, t, 700, QPointF(at.x() + px, at.y() + t * 0.36)), kCalloutInk);
    }

    void operator()(const NumberMarker& m) const {
        const QPointF centre = mapPoint(m.at);
        // Font size 20 at scale 1 gives a radius of 15; the floor keeps small markers at 12.
        const double radius = std::max(12.0, (m.fontSize + 10) * s_ / 2);
        QPainterPath circle;
        circle.addEllipse(centre, radius, radius);
        p_.fillPath(circle, qColor(color_));
        p_.strokePath(circle, QPen(Qt::white, std::max(2.0, radius * 0.12)));
        // Unlike the radius, the floor of 13 is taken before scaling, so it shrinks and grows with
        // s_.
        const double size = std::max(13.0, m.fontSize * 0.62) * s_;
        const QString number = QString::number(m.number);
        const VerticalMetrics metrics = fontMetrics(size, 800);
        // Centred across, and on the middle of the em box down.
        const QPointF start(centre.x() - textAdvance(number, size, 800) / 2,
                            centre.y() + (metrics.ascent - metrics.descent) / 2);
        p_.fillPath(textPath(number, size, 800, start), Qt::white);
    }

  private:
    QPointF mapPoint(Point pt) const { return {(pt.x - area_.x) * sx_, (pt.y - area_.y) * sy_}; }
    QRectF mapRect(const Rect& r) const {
        // Each of x, y, width and height is rounded on its own: 10.3 at scale 1.5 becomes 15.45,
        // then 15.
        return {roundHalfUp((r.x - area_.x) * sx_), roundHalfUp((r.y - area_.y) * sy_),
                roundHalfUp(r.width * sx_), roundHalfUp(r.height * sy_)};
    }

    QPainter& p_;
    const QImage& capture_;
    Color color_;
    Rect area_;
    double sx_, sy_, s_;
};

}  // namespace

double roundHalfUp(double v) {
    // floor(v + 0.5): 2.5 gives 3 and -2.5 gives -2.
    return std::floor(v + 0.5);
}

void drawAnnotation(QPainter& surface, const QImage& capture, const Annotation& annotation,
                    const Rect& area, double sx, double sy) {
    surface.save();
    surface.setRenderHint(QPainter::Antialiasing);
    surface.setCompositionMode(QPainter::CompositionMode_SourceOver);
    surface.setOpacity(1);
    surface.setBrush(Qt::NoBrush);
    surface.setPen(Qt::NoPen);
    std::visit(ExportPainter(surface, capture, annotation, area, sx, sy), annotation.body);
    surface.restore();
}

}  // namespace kb::views::capture
