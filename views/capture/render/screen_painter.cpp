/*
 * Paints one annotation in its on-screen look and draws the dashed outline of the chosen one.
 * paintAnnotation saves the painter, turns on antialiasing and visits the annotation's body with
 * ScreenPainter. ScreenPainter has one overload per element kind and shares the annotation's
 * colour and the paint cache among them. Restoring the painter afterwards keeps the pens, brushes
 * and composition modes an overload sets from reaching the next paint. Shapes and callouts go
 * through paintBorderedBox, which keeps borders inside the box. Blur and shadows come from the
 * cache, and text is laid out by layoutScreenText with the look constants from the geometry
 * header.
 */
#include "views/capture/render/screen_painter.h"

#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "views/capture/render/blur.h"
#include "views/capture/render/paint_support.h"
#include "views/capture/render/screen_geometry.h"

namespace kb::views::capture {

namespace {

const QColor kBlurTint(0xdc, 0x26, 0x26, 0x2e);
const QColor kCalloutPaper(255, 255, 255, 0xf0);

// A ring between two paths, filled at once so the inner area keeps what lies beneath.
void fillRing(QPainter& p, const QPainterPath& outer, const QPainterPath& inner,
              const QColor& color) {
    // With the odd-even rule, points inside both paths count twice and stay unfilled. Only the
    // band is painted, so a translucent border never doubles up over the fill.
    QPainterPath ring = outer;
    ring.addPath(inner);
    ring.setFillRule(Qt::OddEvenFill);
    p.fillPath(ring, color);
}

QPainterPath roundedBox(const QRectF& box, double radius) {
    QPainterPath path;
    if (radius <= 0)
        path.addRect(box);
    else
        path.addRoundedRect(box, radius, radius);
    return path;
}

// A box with a border inside it; ovals are stadiums: a corner radius larger than the
// box shrinks to half its shorter side.
void paintBorderedBox(QPainter& p, const QRectF& box, double border, double radius,
                      const QColor& borderColor, const QColor& fill) {
    // Ovals pass 999, which clamps to half the shorter side: a 100x40 box gets radius 20, a
    // stadium.
    radius = std::min(radius, std::min(box.width(), box.height()) / 2);
    const QPainterPath outer = roundedBox(box, radius);
    // When the border would meet itself, for example border 4 on a box 7 px wide, there is no
    // inner box, and the whole shape takes the border colour.
    if (box.width() <= 2 * border || box.height() <= 2 * border) {
        p.fillPath(outer, borderColor);
        return;
    }
    // The inner radius shrinks by the border so the ring keeps an even width round the corners. It
    // never goes below 0.
    const QPainterPath inner =
        roundedBox(box.adjusted(border, border, -border, -border), std::max(0.0, radius - border));
    // A transparent fill is skipped, so unfilled shapes leave what lies beneath untouched.
    if (fill.alpha() > 0) p.fillPath(inner, fill);
    fillRing(p, outer, inner, borderColor);
}

class ScreenPainter {
  public:
    ScreenPainter(QPainter& p, const Annotation& a, ScreenPaintCache& cache)
        : p_(p), color_(a.color), cache_(cache) {}

    void operator()(const RectangleShape& r) const {
        const bool round =
            r.shapeKind == ShapeKind::Ellipse || r.shapeKind == ShapeKind::FilledEllipse;
        const bool filled =
            r.shapeKind == ShapeKind::FilledRectangle || r.shapeKind == ShapeKind::FilledEllipse;
        // Filled kinds get the colour at 26% alpha inside the border; the others stay transparent
        // there.
        paintBorderedBox(p_, qRect(r.rect), r.strokeWidth, round ? 999 : 0, qColor(color_),
                         filled ? withAlpha(color_, 0.26) : QColor(Qt::transparent));
    }

    void operator()(const HighlightArea& h) const {
        p_.save();
        // Multiply darkens the picture by the colour, so the picture's detail shows through
        // instead of being covered.
        p_.setCompositionMode(QPainter::CompositionMode_Multiply);
        p_.fillRect(qRect(h.rect), withAlpha(color_, 0.32));
        p_.restore();
    }

    void operator()(const BlurArea& b) const {
        const QRectF box = qRect(b.rect);
        if (box.isEmpty()) return;
        // The blurred picture goes down first, then the translucent red tint over the same box.
        cache_.paintBlurred(p_, b.rect);
        p_.fillRect(box, kBlurTint);
    }

    void operator()(const ArrowShape& a) const {
        const QPointF start = qPoint(a.start), end = qPoint(a.end);
        const double w = a.strokeWidth;
        QPen pen(qColor(color_), w, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        // Qt measures dash patterns in pen widths, so dividing by w keeps dashes 8 px and gaps 6
        // px long at any width. For example, w = 4 gives {2, 1.5}.
        if (a.lineStyle == LineStyle::DashedArrow) pen.setDashPattern({8 / w, 6 / w});
        p_.setPen(pen);
        p_.drawLine(start, end);
        // The heads are filled polygons with no pen, so the stroke does not widen them.
        p_.setPen(Qt::NoPen);
        p_.setBrush(qColor(color_));
        // The head (0,0) (8,4) (0,8) in line widths: at the end its point (6,4) sits on
        // the end point; at the start, turned round, its point (2,4) on the start point.
        const double angle = std::atan2(end.y() - start.y(), end.x() - start.x());
        // Every style except a plain Line gets a head at the end. Only DoubleArrow adds one at the
        // start, turned by pi so it points back.
        if (a.lineStyle != LineStyle::Line)
            p_.drawPolygon(arrowHead(end, angle, 2 * w, 6 * w, 4 * w));
        if (a.lineStyle == LineStyle::DoubleArrow)
            p_.drawPolygon(arrowHead(start, angle + kPi, 6 * w, 2 * w, 4 * w));
    }

    void operator()(const PencilStroke& stroke) const {
        std::vector<QPointF> points;
        points.reserve(stroke.points.size());
        for (Point pt : stroke.points) points.push_back(qPoint(pt));
        strokePolyline(p_, points, stroke.strokeWidth, qColor(color_));
    }

    // The content corner lies inside the padding; the layout's line positions are relative to it.
    void operator()(const TextNote& t) const {
        QTextLayout layout;
        const QRectF box = layoutScreenText(layout, t.text, t.fontSize, kTextLook, t.at);
        const QPointF content = box.topLeft() + QPointF(kTextLook.padX, kTextLook.padY);
        // A one-pixel white outline on four sides, then the text.
        p_.setPen(Qt::white);
        for (QPointF d : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)})
            layout.draw(&p_, content + d);
        // The coloured pass comes last so it sits on top of the white copies.
        p_.setPen(qColor(color_));
        layout.draw(&p_, content);
    }

    void operator()(const CalloutNote& c) const {
        QTextLayout layout;
        const QRectF box = layoutScreenText(layout, c.text, c.fontSize, kCalloutLook, c.at);
        // The shadow is drawn before the box so the box covers its middle. Callouts of the same
        // size share one cached image.
        const ScreenPaintCache::Shadow& shadow = cache_.calloutShadow(box.size());
        p_.drawImage(box.topLeft() + shadow.offset, shadow.image);
        paintBorderedBox(p_, box, kCalloutLook.border, 8, qColor(color_), kCalloutPaper);
        // The border lies inside the box, so the text moves in by padding plus border: 10 + 2 = 12
        // across and 7 + 2 = 9 down.
        const double inset = kCalloutLook.border;
        p_.setPen(kCalloutInk);
        layout.draw(&p_,
                    box.topLeft() + QPointF(kCalloutLook.padX + inset, kCalloutLook.padY + inset));
    }

    void operator()(const NumberMarker& m) const {
        // For example, fontSize 20 gives max(24, 30) = 30.
        const double d = markerDiameter(m.fontSize);
        const QPointF centre = qPoint(m.at);
        const ScreenPaintCache::Shadow& shadow = cache_.markerShadow(d);
        // The shadow's offset is measured from the top-left of the circle's bounding square.
        p_.drawImage(centre - QPointF(d / 2, d / 2) + shadow.offset, shadow.image);
        p_.setPen(Qt::NoPen);
        p_.setBrush(QColor(0, 0, 0, 0x47));  // the thin dark ring just outside
        // Three discs, largest first. The later ones leave a 1 px dark rim outside, then a 2 px
        // white band inside it, around the coloured middle.
        p_.drawEllipse(centre, d / 2 + 1, d / 2 + 1);
        p_.setBrush(Qt::white);
        p_.drawEllipse(centre, d / 2, d / 2);
        p_.setBrush(qColor(color_));
        p_.drawEllipse(centre, d / 2 - 2, d / 2 - 2);
        // The number scales with the marker but never drops below 13: fontSize 30 gives 18.6.
        const double size = std::max(13.0, m.fontSize * 0.62);
        const QString number = QString::number(m.number);
        const VerticalMetrics metrics = fontMetrics(size, 900);
        // Half the advance centres the number across. The baseline sits (ascent - descent) / 2
        // below the centre, so ascent 14 and descent 4 put it 5 px down and centre the glyph box.
        const QPointF start(centre.x() - textAdvance(number, size, 900) / 2,
                            centre.y() + (metrics.ascent - metrics.descent) / 2);
        p_.fillPath(textPath(number, size, 900, start), Qt::white);
    }

  private:
    QPainter& p_;
    Color color_;
    ScreenPaintCache& cache_;
};

}  // namespace

void paintAnnotation(QPainter& p, const Annotation& annotation, ScreenPaintCache& cache) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    std::visit(ScreenPainter(p, annotation, cache), annotation.body);
    p.restore();
}

void paintChosenOutline(QPainter& p, const Annotation& annotation) {
    // The outline follows elementBox, not paintedBounds, so shadows and strokes do not push it
    // out.
    const QRectF box = elementBox(annotation);
    p.save();
    // With antialiasing off and the .5 offsets below, the 1 px dashes fall on whole pixels instead
    // of smearing across two.
    p.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(QColor(255, 255, 255, 0xeb), 1);
    pen.setDashPattern({3, 3});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A 1 px line whose inner edge lies 4 px outside the box.
    p.drawRect(box.adjusted(-4.5, -4.5, 4.5, 4.5));
    p.restore();
}

}  // namespace kb::views::capture
