/*
 * Declares the tools and kTools, which lists all nine in declaration order for code that walks
 * every tool.
 */
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace kb::views::capture {

enum class Tool { Crop, Rectangle, Arrow, Pencil, Blur, Highlight, Text, Callout, Marker };
// A new Tool must go both here and into toolName's switch.
inline constexpr std::array<Tool, 9> kTools = {Tool::Crop,   Tool::Rectangle, Tool::Arrow,
                                               Tool::Pencil, Tool::Blur,      Tool::Highlight,
                                               Tool::Text,   Tool::Callout,   Tool::Marker};

// "crop", "rectangle" ...: the names used on the control socket.
std::string_view toolName(Tool tool);
std::optional<Tool> toolFromName(std::string_view name);

}  // namespace kb::views::capture
