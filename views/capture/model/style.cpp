/*
 * Picks the style list and title that go with a tool, and formats size options as pixel text.
 */
#include "views/capture/model/style.h"

namespace kb::views::capture {

std::string pixelOptionText(int pixels) {
    return std::to_string(pixels) + "px";
}

StyleList styleListFor(Tool tool) {
    switch (tool) {
        case Tool::Rectangle:
            return StyleList::ShapeType;
        case Tool::Arrow:
            return StyleList::LineStyle;
        case Tool::Text:
        case Tool::Callout:
        case Tool::Marker:
            return StyleList::TextSize;
        // Crop, pencil, blur and highlight all land here and show line widths.
        default:
            return StyleList::LineWidth;
    }
}

std::string_view styleListTitle(Tool tool) {
    switch (styleListFor(tool)) {
        case StyleList::ShapeType:
            return "Shape type";
        case StyleList::LineStyle:
            return "Line style";
        case StyleList::TextSize:
            return tool == Tool::Marker ? "Marker size" : "Text size";
        case StyleList::LineWidth:
            return "Line width";
    }
    // Reached only for a value outside StyleList.
    return "";
}

}  // namespace kb::views::capture
