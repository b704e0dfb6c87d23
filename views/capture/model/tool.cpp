/*
 * Converts tools to and from their fixed lower-case names through a single switch.
 */
#include "views/capture/model/tool.h"

namespace kb::views::capture {

std::string_view toolName(Tool tool) {
    switch (tool) {
        case Tool::Crop:
            return "crop";
        case Tool::Rectangle:
            return "rectangle";
        case Tool::Arrow:
            return "arrow";
        case Tool::Pencil:
            return "pencil";
        case Tool::Blur:
            return "blur";
        case Tool::Highlight:
            return "highlight";
        case Tool::Text:
            return "text";
        case Tool::Callout:
            return "callout";
        case Tool::Marker:
            return "marker";
    }
    // Only a value outside the enum reaches here.
    return "";
}

std::optional<Tool> toolFromName(std::string_view name) {
    // Exact, case-sensitive match over kTools, so a tool missing from that array can't be named
    // back. Unknown names give nullopt.
    for (Tool t : kTools) {
        if (toolName(t) == name) return t;
    }
    return std::nullopt;
}

}  // namespace kb::views::capture
