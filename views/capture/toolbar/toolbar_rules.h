#pragma once

#include <array>
#include <string_view>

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

enum class ToolbarAction { Undo, Copy, QuickSave, SaveAs, Upload, Clear, Cancel };

// Which buttons can be pressed now.
struct ToolbarEnabled {
    bool undo = false;
    bool copy = false;
    bool quickSave = false;
    bool saveAs = false;
    bool upload = false;
    bool clear = false;
    bool cancel = true;
    bool operator==(const ToolbarEnabled&) const = default;
};
ToolbarEnabled toolbarEnabled(const EditorState& state);
bool isEnabled(const ToolbarEnabled& enabled, ToolbarAction action);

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
    ToolbarAction action;
    std::string_view label;
    std::string_view glyph;
};
// In their order on the toolbar; the upload button, when there is one, goes between
// "Save as" and "Clear".
inline constexpr std::array<ActionButtonSpec, 6> kActionButtons = {{
    {ToolbarAction::Undo, "Undo", "action-undo"},
    {ToolbarAction::Copy, "Copy image", "action-copy"},
    {ToolbarAction::QuickSave, "Quick save", "action-quick-save"},
    {ToolbarAction::SaveAs, "Save as", "action-save-as"},
    {ToolbarAction::Clear, "Clear", "action-clear"},
    {ToolbarAction::Cancel, "Cancel", "cross"},
}};

}  // namespace kb::views::capture
