#pragma once

#include <array>
#include <string>
#include <string_view>

#include "views/capture/model/annotation.h"
#include "views/capture/model/color.h"
#include "views/capture/model/tool.h"

namespace kb::views::capture {

// The style that new annotations get. Only the colour is reset per capture; the rest
// lasts for the life of the view.
struct Style {
    Color color = kRed;
    int strokeWidth = 2;
    ShapeKind shapeKind = ShapeKind::Rectangle;
    LineStyle lineStyle = LineStyle::Arrow;
    // One value for text, callout and marker: changing one size changes the others.
    int fontSize = 14;
    bool operator==(const Style&) const = default;
};

struct ToolState {
    Tool tool = Tool::Crop;
    Style style;
    bool paletteOpen = false;
};

template <typename T>
struct ListOption {
    std::string_view text;
    T value;
};

inline constexpr std::array<ListOption<ShapeKind>, 4> kShapeTypeOptions = {{
    {"Rect", ShapeKind::Rectangle},
    {"Fill rect", ShapeKind::FilledRectangle},
    {"Oval", ShapeKind::Ellipse},
    {"Fill oval", ShapeKind::FilledEllipse},
}};
inline constexpr std::array<ListOption<LineStyle>, 4> kLineStyleOptions = {{
    {"Arrow", LineStyle::Arrow},
    {"Line", LineStyle::Line},
    {"Double", LineStyle::DoubleArrow},
    {"Dashed", LineStyle::DashedArrow},
}};
inline constexpr std::array<int, 7> kFontSizes = {14, 16, 20, 24, 32, 40, 56};
inline constexpr std::array<int, 5> kStrokeWidths = {2, 4, 6, 8, 10};

// How the size lists show a value: "14px".
std::string pixelOptionText(int pixels);

// The style list that the toolbar shows beside a tool, with its title.
enum class StyleList { ShapeType, LineStyle, TextSize, LineWidth };
StyleList styleListFor(Tool tool);
// "Shape type", "Line style", "Text size" (or "Marker size" with the marker tool), "Line width".
std::string_view styleListTitle(Tool tool);

}  // namespace kb::views::capture
