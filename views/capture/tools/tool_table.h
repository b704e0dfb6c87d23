#pragma once

#include "views/capture/model/color.h"
#include "views/capture/model/tool.h"
#include "views/capture/tools/tool_controller.h"

namespace kb::views::capture {

// Which pointer the stage shows while the tool is active.
enum class StageCursor { Crosshair, TextBeam };

// The one table from a tool to its behaviour.
struct ToolEntry {
    Tool tool;
    Color defaultColor;  // taken on every change to this tool
    StageCursor cursor;
    const ToolController& controller;
};

const ToolEntry& toolEntry(Tool tool);
Color defaultColor(Tool tool);
StageCursor stageCursor(Tool tool);
const ToolController& toolController(Tool tool);

}  // namespace kb::views::capture
