/*
 * Keeps annotations inside the chosen selection. fitBox shrinks a box and slides it into the
 * selection, and shifted translates every point of any annotation body. keepInsideSelection
 * chooses by body type: it fits a rect, or shifts an arrow or stroke by the fit of its bounding
 * box, or clamps an anchor point.
 */
#include "views/capture/edit/keep_inside.h"

#include <algorithm>

namespace kb::views::capture {

namespace {

// Lets the lower bound win when hi < lo.
double clampTo(double v, double lo, double hi) {
    // e.g. v=5, lo=10, hi=3: min gives 3, then max gives 10.
    return std::max(lo, std::min(v, hi));
}

Point clampInto(Point p, const Rect& r) {
    return {clampTo(p.x, r.x, r.x + r.width), clampTo(p.y, r.y, r.y + r.height)};
}

}  // namespace

Rect fitBox(const Rect& box, const Rect& sel) {
    // Shrinking first makes the clamp range start..start+size-width non-empty: a box 50 wide at
    // x=180 in a selection at x=100, width 100, moves to x=150.
    const double width = std::min(box.width, sel.width);
    const double height = std::min(box.height, sel.height);
    return {clampTo(box.x, sel.x, sel.x + sel.width - width),
            clampTo(box.y, sel.y, sel.y + sel.height - height), width, height};
}

Rect pointsBox(const std::vector<Point>& points) {
    if (points.empty()) return {};
    // Seeding from the first point rather than from extreme values keeps the box on real
    // coordinates.
    double left = points[0].x, right = left, top = points[0].y, bottom = top;
    for (Point p : points) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    return {left, top, right - left, bottom - top};
}

Annotation shifted(Annotation a, double dx, double dy) {
    auto move = [&](Point& p) {
        p.x += dx;
        p.y += dy;
    };
    std::visit(
        [&](auto& body) {
            using T = std::decay_t<decltype(body)>;
            if constexpr (std::is_same_v<T, ArrowShape>) {
                move(body.start);
                move(body.end);
            } else if constexpr (std::is_same_v<T, PencilStroke>) {
                for (Point& p : body.points) move(p);
            } else if constexpr (requires { body.rect; }) {
                body.rect.x += dx;
                body.rect.y += dy;
            } else {
                move(body.at);
            }
        },
        a.body);
    return a;
}

Annotation keepInsideSelection(Annotation a, const std::optional<Rect>& selection) {
    if (!isValidSelection(selection)) return a;
    const Rect& sel = *selection;
    // Arrows and strokes are never shortened: their box is fitted and they follow it.
    auto followFit = [&](const Rect& box) {
        const Rect fitted = fitBox(box, sel);
        return shifted(a, fitted.x - box.x, fitted.y - box.y);
    };
    if (Rect* rect = rectOf(a)) {
        *rect = fitBox(*rect, sel);
        return a;
    }
    if (const auto* arrow = std::get_if<ArrowShape>(&a.body))
        return followFit(spanRect(arrow->start, arrow->end));
    if (const auto* stroke = std::get_if<PencilStroke>(&a.body))
        return followFit(pointsBox(stroke->points));
    std::visit(
        [&](auto& body) {
            if constexpr (requires { body.at; }) body.at = clampInto(body.at, sel);
        },
        a.body);
    return a;
}

}  // namespace kb::views::capture
