#pragma once

#include <optional>
#include <string>

#include "views/capture/tools/tool_controller.h"

namespace kb::views::capture {

// Places a numbered marker at the press, at once.
class MarkerTool : public ToolController {
  public:
    ToolPress press(Point p, const Style& style, int nextMarkerNumber) const override;
};

// Text and callout open the inline editor at the press; typing happens there.
class TextTool : public ToolController {
  public:
    ToolPress press(Point p, const Style& style, int nextMarkerNumber) const override;
};

// The crop tool draws the selection, which is not an annotation.
class CropTool : public ToolController {
  public:
    ToolPress press(Point p, const Style& style, int nextMarkerNumber) const override;
};

// White space trimmed from both ends, as Unicode counts it.
std::string trimmedText(const std::string& text);

// The annotation that committing the editor's value gives, or none when only white
// space was typed. Colour and size are those in force when it is committed.
std::optional<Annotation> textAnnotation(bool callout, Point at, const std::string& value,
                                         const Style& style);

}  // namespace kb::views::capture
