/*
 * Declares the annotation tools, their string names, the palette of named colours as hex strings,
 * and lookups for each tool's default colour and stage cursor.
 */
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kb::views::capture {

enum class Tool { Crop, Rectangle, Arrow, Pencil, Blur, Highlight, Text, Callout, Marker };
// Lists every tool in the enum's declaration order.
inline constexpr std::array<Tool, 9> kTools = {Tool::Crop,   Tool::Rectangle, Tool::Arrow,
                                               Tool::Pencil, Tool::Blur,      Tool::Highlight,
                                               Tool::Text,   Tool::Callout,   Tool::Marker};

std::string_view toolName(Tool tool);
std::optional<Tool> toolFromName(std::string_view name);

// These equal the values of the Red and Yellow palette entries.
inline constexpr std::string_view kRed = "#dc2626";
inline constexpr std::string_view kYellow = "#facc15";

struct PaletteColor {
    std::string_view name;
    std::string_view value;
};
// Six colours, each a display name and a #rrggbb value.
inline constexpr std::array<PaletteColor, 6> kPalette = {{{"Red", "#dc2626"},
                                                          {"Orange", "#f97316"},
                                                          {"Yellow", "#facc15"},
                                                          {"Green", "#16a34a"},
                                                          {"Blue", "#2563eb"},
                                                          {"White", "#ffffff"}}};

std::string_view defaultColor(Tool tool);

// Which pointer the stage shows while the tool is active.
enum class StageCursor { Crosshair, TextBeam };
StageCursor stageCursor(Tool tool);

}  // namespace kb::views::capture
