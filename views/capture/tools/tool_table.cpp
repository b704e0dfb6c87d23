/*
 * Maps each Tool to its default colour, stage cursor and controller through one array indexed by
 * the enum's value, so the rows must stay in enum order.
 */
#include "views/capture/tools/tool_table.h"

#include <array>

#include "views/capture/tools/click_tools.h"
#include "views/capture/tools/drag_tools.h"

namespace kb::views::capture {

namespace {

// The controllers are defined before kTable so they exist when its rows bind references to them;
// being stateless, one instance can serve two tools, as kText does for Text and Callout.
const CropTool kCrop;
const BoxTool kRectangle(AnnotationType::Rectangle);
const ArrowTool kArrow;
const PencilTool kPencil;
const BoxTool kBlur(AnnotationType::Blur);
const BoxTool kHighlight(AnnotationType::Highlight);
const TextTool kText;
const MarkerTool kMarker;

using enum StageCursor;

// In the order of the Tool enum.
const std::array<ToolEntry, 9> kTable = {{
    {Tool::Crop, kRed, Crosshair, kCrop},
    {Tool::Rectangle, kRed, Crosshair, kRectangle},
    {Tool::Arrow, kRed, Crosshair, kArrow},
    {Tool::Pencil, kRed, Crosshair, kPencil},
    {Tool::Blur, kRed, Crosshair, kBlur},
    {Tool::Highlight, kYellow, Crosshair, kHighlight},
    {Tool::Text, kRed, TextBeam, kText},
    {Tool::Callout, kRed, TextBeam, kText},
    {Tool::Marker, kRed, Crosshair, kMarker},
}};

}  // namespace

const ToolEntry& toolEntry(Tool tool) {
    return kTable[std::size_t(tool)];
}
Color defaultColor(Tool tool) {
    return toolEntry(tool).defaultColor;
}
StageCursor stageCursor(Tool tool) {
    return toolEntry(tool).cursor;
}
const ToolController& toolController(Tool tool) {
    return toolEntry(tool).controller;
}

}  // namespace kb::views::capture
