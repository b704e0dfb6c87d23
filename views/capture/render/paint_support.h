#pragma once

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <numbers>
#include <string>
#include <vector>

#include "views/capture/geometry.h"
#include "views/capture/model/color.h"

class QPainter;

namespace kb::views::capture {

// Drawing helpers shared by the on-screen look and the export.

inline constexpr double kPi = std::numbers::pi;
// The dark text of a callout's label, in both looks.
inline const QColor kCalloutInk(0x11, 0x18, 0x27);

QColor qColor(Color color);
// The colour with an alpha between 0 and 1, as both looks mix their fills.
QColor withAlpha(Color color, double alpha);
inline QPointF qPoint(Point p) {
    return {p.x, p.y};
}
inline QRectF qRect(const Rect& r) {
    return {r.x, r.y, r.width, r.height};
}
QString qText(const std::string& text);

// Every annotation text is set in this family list, first match wins.
QFont annotationFont(int pixelSize, int weight);

// Text as an outline, starting at `baselineStart` on its alphabetic baseline, at any
// fractional pixel size (Qt fonts only take whole pixels, so the outline is scaled).
QPainterPath textPath(const QString& text, double pixelSize, int weight, QPointF baselineStart);
// The advance width of the text at that size.
double textAdvance(const QString& text, double pixelSize, int weight);
// The font's ascent and descent at that size.
struct VerticalMetrics {
    double ascent;
    double descent;
};
VerticalMetrics fontMetrics(double pixelSize, int weight);

// A triangular arrow head pointing along `angle`, placed by a reference point on the
// line: the tip lies `tipAhead` beyond it, the base `baseBehind` before it, `halfWidth`
// either side of the line.
QPolygonF arrowHead(QPointF reference, double angle, double tipAhead, double baseBehind,
                    double halfWidth);

// One path through the points by straight segments, stroked with round ends and joins.
void strokePolyline(QPainter& p, const std::vector<QPointF>& points, double width,
                    const QColor& color);

}  // namespace kb::views::capture
