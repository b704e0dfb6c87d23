/*
 * Gives the drag tools' behaviour: a press makes a draft carrying the draft id and current style,
 * moves reshape it, and release returns it only when larger than kMinDrawnSize. One box class
 * serves rectangle, blur and highlight by its type. The base controller's move does nothing and
 * its release commits nothing, which is what the click tools inherit.
 */
#include "views/capture/tools/drag_tools.h"

#include <cmath>

namespace kb::views::capture {

void ToolController::move(Annotation&, Point, Point) const {}

std::optional<Annotation> ToolController::release(const Annotation&) const {
    return std::nullopt;
}

double distance(Point a, Point b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

double pathLength(const std::vector<Point>& points) {
    double length = 0;
    // Sum of the segment lengths; zero for fewer than two points.
    for (std::size_t i = 1; i < points.size(); ++i) length += distance(points[i - 1], points[i]);
    return length;
}

Annotation BoxTool::make(Point s, Point q, const Style& style) const {
    const Rect rect = spanRect(s, q);
    Annotation a{.id = std::string(kDraftId), .color = style.color, .body = {}};
    switch (type_) {
        case AnnotationType::Blur:
            a.body = BlurArea{rect, style.strokeWidth};
            break;
        case AnnotationType::Highlight:
            a.body = HighlightArea{rect, style.strokeWidth};
            break;
        // Rectangle and any other type give a rectangle shape with the style's shape kind.
        default:
            a.body = RectangleShape{rect, style.strokeWidth, style.shapeKind};
            break;
    }
    return a;
}

ToolPress BoxTool::press(Point p, const Style& style, int) const {
    return ToolPress::drafting(make(p, p, style));
}

void BoxTool::move(Annotation& draft, Point start, Point q) const {
    // When rectOf finds no rectangle, the draft is left unchanged.
    if (Rect* rect = rectOf(draft)) *rect = spanRect(start, q);
}

std::optional<Annotation> BoxTool::release(const Annotation& draft) const {
    const Rect* rect = rectOf(draft);
    // Both sides must exceed kMinDrawnSize, so a 40 by 6 box is dropped.
    if (!rect || rect->width <= kMinDrawnSize || rect->height <= kMinDrawnSize) return std::nullopt;
    return draft;
}

ToolPress ArrowTool::press(Point p, const Style& style, int) const {
    return ToolPress::drafting(
        Annotation{.id = std::string(kDraftId),
                   .color = style.color,
                   .body = ArrowShape{p, p, style.strokeWidth, style.lineStyle}});
}

void ArrowTool::move(Annotation& draft, Point start, Point q) const {
    if (auto* arrow = std::get_if<ArrowShape>(&draft.body)) {
        arrow->start = start;
        arrow->end = q;
    }
}

std::optional<Annotation> ArrowTool::release(const Annotation& draft) const {
    const auto* arrow = std::get_if<ArrowShape>(&draft.body);
    // From (0,0) to (3,4) the length is 5, not above 6, so no arrow is committed.
    if (!arrow || distance(arrow->start, arrow->end) <= kMinDrawnSize) return std::nullopt;
    return draft;
}

ToolPress PencilTool::press(Point p, const Style& style, int) const {
    // The stroke starts as two copies of the press point, a path of length zero.
    return ToolPress::drafting(Annotation{.id = std::string(kDraftId),
                                          .color = style.color,
                                          .body = PencilStroke{{p, p}, style.strokeWidth}});
}

void PencilTool::move(Annotation& draft, Point, Point q) const {
    auto* stroke = std::get_if<PencilStroke>(&draft.body);
    if (!stroke) return;
    // From a last point (10,10), a move to (11,11) is about 1.41 away, under 1.5, and is skipped.
    if (!stroke->points.empty() && distance(stroke->points.back(), q) < kPencilMinStep) return;
    stroke->points.push_back(q);
}

std::optional<Annotation> PencilTool::release(const Annotation& draft) const {
    const auto* stroke = std::get_if<PencilStroke>(&draft.body);
    // Measured along the path, so a long stroke that returns to its start still counts.
    if (!stroke || pathLength(stroke->points) <= kMinDrawnSize) return std::nullopt;
    return draft;
}

}  // namespace kb::views::capture
