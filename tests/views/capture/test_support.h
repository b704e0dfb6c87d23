/*
 * Shared test support: gtest printers for rectangles, points and annotations, a helper that opens
 * a capture with its picture loaded, and factories that build each annotation kind with an empty
 * id and default colours.
 */
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "views/capture/editor_state.h"
#include "views/capture/geometry.h"
#include "views/capture/model/annotation.h"
#include "views/capture/model/annotation_json.h"

namespace kb::views::capture {

// gtest finds these PrintTo overloads by argument lookup in this namespace and uses them in
// failure messages; annotations print as their JSON.
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "{" << r.x << ", " << r.y << ", " << r.width << " x " << r.height << "}";
}
inline void PrintTo(const Point& p, std::ostream* os) {
    *os << "(" << p.x << ", " << p.y << ")";
}
inline void PrintTo(const Annotation& a, std::ostream* os) {
    *os << json::write(annotationJson(a));
}

namespace testing {

// A capture that is open with its picture loaded, and optionally an area selected.
inline EditorState openCapture(std::optional<Rect> selection = std::nullopt) {
    // Native capture is marked available before loadCapture and the image marked loaded after it;
    // a selection, when given, is set and then passed through applyStandingRule.
    EditorState s;
    s.session.nativeCaptureAvailable = true;
    loadCapture(s, CapturedFrame{}, "Captured display 1", Size{1920, 1080});
    s.session.imageLoaded = true;
    if (selection) {
        s.selection = selection;
        applyStandingRule(s);
    }
    return s;
}

inline Annotation rectangle(Rect r, ShapeKind kind = ShapeKind::Rectangle, int width = 2,
                            Color color = kRed) {
    return {.id = {}, .color = color, .body = RectangleShape{r, width, kind}};
}
inline Annotation arrow(Point a, Point b, LineStyle style = LineStyle::Arrow, int width = 2,
                        Color color = kRed) {
    return {.id = {}, .color = color, .body = ArrowShape{a, b, width, style}};
}
inline Annotation pencil(std::vector<Point> points, int width = 2, Color color = kRed) {
    return {.id = {}, .color = color, .body = PencilStroke{std::move(points), width}};
}
inline Annotation blur(Rect r) {
    // Blur takes no colour argument; the painter tests set one afterwards when they need it.
    return {.id = {}, .color = kRed, .body = BlurArea{r, 2}};
}
inline Annotation highlight(Rect r, Color color = kYellow) {
    return {.id = {}, .color = color, .body = HighlightArea{r, 2}};
}
inline Annotation text(Point at, std::string value, int size = 14, Color color = kRed) {
    return {.id = {}, .color = color, .body = TextNote{at, std::move(value), size}};
}
inline Annotation callout(Point at, std::string value, int size = 14, Color color = kRed) {
    return {.id = {}, .color = color, .body = CalloutNote{at, std::move(value), size}};
}
inline Annotation marker(Point at, int number, int size = 14, Color color = kRed) {
    return {.id = {}, .color = color, .body = NumberMarker{at, number, size}};
}

}  // namespace testing
}  // namespace kb::views::capture
