#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "views/capture/editor_state.h"
#include "views/capture/geometry.h"

namespace kb::views::capture {

// The loupe shows this many captured pixels across and down, each drawn this many
// times larger, so that an exact pixel edge can be picked on a 4K or scaled screen.
inline constexpr int kLoupeSamples = 15;
inline constexpr int kLoupeZoom = 8;
// Between the pointer and the loupe.
inline constexpr double kLoupeGap = 20;

// A pixel of the captured picture, counted from its top-left corner.
struct PixelPoint {
    int x = 0;
    int y = 0;
    bool operator==(const PixelPoint&) const = default;
};

struct Rgb8 {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb8&) const = default;
};

// The loupe is shown while the area is being chosen: over an open capture with the
// select tool and no valid area yet, while an area is drawn, and while one of its
// handles is dragged. Never while an action runs.
bool loupeShown(const EditorState& state);

// The captured pixel under a stage point; none outside the picture.
std::optional<PixelPoint> physicalPixel(Point stage, Size stageSize, int imageWidth,
                                        int imageHeight);

// Top-left corner of a loupe of `loupe` size: below and to the right of the pointer,
// on the other side where it would leave the window.
Point loupePosition(Point pointer, Size loupe, Size window);

// "#1a2b3c".
std::string hexColor(Rgb8 color);

}  // namespace kb::views::capture
