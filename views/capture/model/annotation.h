#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "views/capture/geometry.h"
#include "views/capture/model/color.h"

namespace kb::views::capture {

// The order is the order of the body variant below.
enum class AnnotationType { Rectangle, Blur, Highlight, Arrow, Pencil, Text, Callout, Marker };
enum class ShapeKind { Rectangle, FilledRectangle, Ellipse, FilledEllipse };
enum class LineStyle { Arrow, Line, DoubleArrow, DashedArrow };

// Every coordinate is in stage pixels. Line widths are one of 2, 4, 6, 8, 10 and text
// sizes one of 14, 16, 20, 24, 32, 40, 56 (see style.h).
struct RectangleShape {
    Rect rect;
    int strokeWidth = 2;
    ShapeKind shapeKind = ShapeKind::Rectangle;
    bool operator==(const RectangleShape&) const = default;
};
// Blur and highlight carry a line width that they do not use.
struct BlurArea {
    Rect rect;
    int strokeWidth = 2;
    bool operator==(const BlurArea&) const = default;
};
struct HighlightArea {
    Rect rect;
    int strokeWidth = 2;
    bool operator==(const HighlightArea&) const = default;
};
struct ArrowShape {
    Point start;
    Point end;
    int strokeWidth = 2;
    LineStyle lineStyle = LineStyle::Arrow;
    bool operator==(const ArrowShape&) const = default;
};
struct PencilStroke {
    std::vector<Point> points;  // in drawing order, at least two once committed
    int strokeWidth = 2;
    bool operator==(const PencilStroke&) const = default;
};
// `at` is the point that was clicked: the text's left edge and vertical middle.
struct TextNote {
    Point at;
    std::string text;  // trimmed, never empty
    int fontSize = 14;
    bool operator==(const TextNote&) const = default;
};
struct CalloutNote {
    Point at;
    std::string text;
    int fontSize = 14;
    bool operator==(const CalloutNote&) const = default;
};
// `at` is the centre of the circle; the size also sets the circle's.
struct NumberMarker {
    Point at;
    int number = 1;
    int fontSize = 14;
    bool operator==(const NumberMarker&) const = default;
};

using AnnotationBody = std::variant<RectangleShape, BlurArea, HighlightArea, ArrowShape,
                                    PencilStroke, TextNote, CalloutNote, NumberMarker>;

inline constexpr std::string_view kDraftId = "draft";

struct Annotation {
    std::string id;  // a UUID once committed; "draft" while being drawn
    Color color;
    AnnotationBody body;

    AnnotationType type() const { return AnnotationType(body.index()); }
    bool operator==(const Annotation&) const = default;
};

// Names used where annotations leave the program (control socket, accessible names).
std::string_view typeName(AnnotationType type);
std::optional<AnnotationType> typeFromName(std::string_view name);
std::string_view shapeKindName(ShapeKind kind);
std::optional<ShapeKind> shapeKindFromName(std::string_view name);
std::string_view lineStyleName(LineStyle style);
std::optional<LineStyle> lineStyleFromName(std::string_view name);
// "Rectangle", "Blur area" ...: in status texts and the names of the resize handles.
std::string_view typeLabel(AnnotationType type);

// Rectangle, blur and highlight: the only types with a rect, the only resizable ones.
bool isRectangleKind(AnnotationType type);
const Rect* rectOf(const Annotation& annotation);
Rect* rectOf(Annotation& annotation);

// A new random id in the usual 36-character form.
std::string newAnnotationId();

}  // namespace kb::views::capture
