#pragma once

#include <array>
#include <string_view>

#include "views/capture/capture_command.h"
#include "views/capture/editor_state.h"
#include "views/capture/geometry.h"
#include "views/capture/model/tool.h"

namespace kb::views::capture {

// The toolbar is placed as if it had this size, whatever its buttons come to.
inline constexpr double kToolbarWidth = 610;
inline constexpr double kToolbarHeight = 36;

// Beside the selection: below it where there is room, else above it, else inside it near
// its top; left-aligned with it unless that runs past the right edge. Always at least
// 10 px inside the window; a window whose size reads as 0 counts as 1280 x 720.
Point toolbarPosition(const Rect& selection, Size window);

// Shown over an open capture with a valid selection.
bool toolbarShown(const EditorState& state);

// Whether a toolbar button for this command can be pressed now.
bool buttonEnabled(const EditorState& state, const Command& command);

struct ToolButtonSpec {
    Tool tool;
    std::string_view label;  // title and accessible name
    std::string_view glyph;  // assets/icons/<glyph>.svg
};
inline constexpr std::array<ToolButtonSpec, 9> kToolButtons = {{
    {Tool::Crop, "Select area", "tool-crop"},
    {Tool::Rectangle, "Rectangle", "tool-rectangle"},
    {Tool::Arrow, "Line / Arrow", "tool-arrow"},
    {Tool::Pencil, "Pencil", "tool-pencil"},
    {Tool::Text, "Text", "tool-text"},
    {Tool::Blur, "Blur", "tool-blur"},
    {Tool::Marker, "Number marker", "tool-marker"},
    {Tool::Highlight, "Highlight", "tool-highlight"},
    {Tool::Callout, "Callout", "tool-callout"},
}};

struct ActionButtonSpec {
    Command command;
    std::string_view label;  // title and accessible name
    std::string_view glyph;  // assets/icons/<glyph>.svg
};
// In their order on the toolbar. The upload button is there only where uploads are offered.
inline constexpr std::array<ActionButtonSpec, 7> kActionButtons = {{
    {EditorCommand::Undo, "Undo", "action-undo"},
    {CaptureAction::Copy, "Copy image", "action-copy"},
    {CaptureAction::QuickSave, "Quick save", "action-quick-save"},
    {CaptureAction::SaveAs, "Save as", "action-save-as"},
    {CaptureAction::Upload, "Upload", "upload"},
    {EditorCommand::Clear, "Clear", "action-clear"},
    {EditorCommand::Cancel, "Cancel", "cross"},
}};

}  // namespace kb::views::capture
