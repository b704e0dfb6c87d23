#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kb::views::capture {

// Stage pixels: logical pixels of the stage, origin top-left, fractional.
struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

// Always stored normalised: x, y is the top-left corner, width and height >= 0.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const Rect&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

enum class Handle { NW, N, NE, E, SE, S, SW, W };
inline constexpr std::array<Handle, 8> kHandles = {Handle::NW, Handle::N, Handle::NE, Handle::E,
                                                   Handle::SE, Handle::S, Handle::SW, Handle::W};

std::string_view handleName(Handle handle);
Point handlePoint(const Rect& rect, Handle handle);

// Only a valid selection shows the toolbar, the label and the handles.
bool isValidSelection(const Rect& rect);
bool isValidSelection(const std::optional<Rect>& rect);

// The rectangle spanned by two corners, in either order.
Rect spanRect(Point a, Point b);

// Each edge named by the handle goes to the pointer; the result is normalised, so
// dragging past the opposite edge flips the rectangle.
Rect resizeByHandle(const Rect& initial, Handle handle, Point pointer);

// A pointer position relative to the stage, pinned to its edges.
Point stagePoint(Point client, const Rect& stage);

enum class ArrowKey { Up, Right, Down, Left };
struct NudgeKeys {
    ArrowKey key = ArrowKey::Up;
    bool shift = false;    // resize from the top-left corner
    bool control = false;  // Ctrl or Cmd: steps of 10
};
std::optional<Rect> nudgeSelection(const std::optional<Rect>& selection, NudgeKeys keys,
                                   Size stage);

// "1280x720": the selection in image pixels (its own size while the image size is unknown).
std::string sizeLabelText(const Rect& selection, const std::optional<Size>& naturalSize,
                          Size stage);
Point sizeLabelPosition(const Rect& selection, double windowWidth);

}  // namespace kb::views::capture
