/*
 * Turns model colours and UTF-8 strings into Qt values and draws text as outlines at fractional
 * pixel sizes. Every text function works on one unhinted 200-pixel font and scales its result by
 * pixelSize/200, so textPath, textAdvance and fontMetrics agree at any size. arrowHead and
 * strokePolyline build the shapes both looks share.
 */
#include "views/capture/render/paint_support.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTransform>
#include <cmath>

namespace kb::views::capture {

namespace {
// Outlines are made at this size and scaled, which keeps fractional sizes exact.
constexpr int kOutlinePixels = 200;

QFont outlineFont(int weight) {
    QFont font = annotationFont(kOutlinePixels, weight);
    // Without hinting the 200 px glyphs are not fitted to whole pixels, a fitting that would no
    // longer hold once scaled.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}
}  // namespace

QColor qColor(Color color) {
    // The model colour's alpha is not carried over; the result is opaque.
    return QColor(color.red(), color.green(), color.blue());
}

QColor withAlpha(Color color, double alpha) {
    QColor c = qColor(color);
    // Out-of-range alphas are clamped: 1.5 becomes 1 and -0.2 becomes 0.
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

QString qText(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QFont annotationFont(int pixelSize, int weight) {
    QFont font;
    font.setFamilies(
        {QStringLiteral("Arial"), QStringLiteral("Helvetica"), QStringLiteral("sans-serif")});
    font.setPixelSize(std::max(1, pixelSize));
    font.setWeight(QFont::Weight(weight));
    return font;
}

QPainterPath textPath(const QString& text, double pixelSize, int weight, QPointF baselineStart) {
    QPainterPath path;
    path.addText(0, 0, outlineFont(weight), text);
    const double scale = pixelSize / kOutlinePixels;
    QTransform t;
    t.translate(baselineStart.x(), baselineStart.y());
    // QTransform applies the later scale to points first, so the outline's origin lands on
    // baselineStart; pixelSize 15 gives a scale of 0.075.
    t.scale(scale, scale);
    return t.map(path);
}

double textAdvance(const QString& text, double pixelSize, int weight) {
    return QFontMetricsF(outlineFont(weight)).horizontalAdvance(text) * pixelSize / kOutlinePixels;
}

VerticalMetrics fontMetrics(double pixelSize, int weight) {
    const QFontMetricsF metrics(outlineFont(weight));
    const double scale = pixelSize / kOutlinePixels;
    return {metrics.ascent() * scale, metrics.descent() * scale};
}

QPolygonF arrowHead(QPointF reference, double angle, double tipAhead, double baseBehind,
                    double halfWidth) {
    const QPointF along(std::cos(angle), std::sin(angle));
    // across is along turned a quarter turn; at angle 0 with reference (100, 0), base 17.3 behind
    // and half width 10 give a tip at (100, 0) and corners at (82.7, ±10).
    const QPointF across(-along.y(), along.x());
    const QPointF base = reference - along * baseBehind;
    return QPolygonF(
        {reference + along * tipAhead, base + across * halfWidth, base - across * halfWidth});
}

void strokePolyline(QPainter& p, const std::vector<QPointF>& points, double width,
                    const QColor& color) {
    // An empty point list draws nothing.
    if (points.empty()) return;
    QPainterPath path(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i]);
    p.strokePath(path, QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

}  // namespace kb::views::capture
