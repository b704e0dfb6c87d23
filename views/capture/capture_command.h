#pragma once

#include <string_view>
#include <variant>

namespace kb::views::capture {

// The ways to finish a capture. A key and a toolbar button run the same action; while
// one runs the editor is busy with it. CopyText reads the area's text onto the clipboard,
// Pin keeps the area floating on the screen.
enum class CaptureAction { Copy, QuickSave, SaveAs, Upload, CopyText, Pin };

// The editor's own commands, shared by keys and toolbar buttons. StopAction ends a
// running action that can be stopped (reading text) and leaves the capture open;
// CopyColor copies the colour of the pixel under the pointer.
enum class EditorCommand { Undo, Redo, Clear, Cancel, Nudge, StopAction, CopyColor };

// What a key or a button asks for.
using Command = std::variant<EditorCommand, CaptureAction>;

// The action's name where it is encoded ("copy", "quick-save", "save-as", "upload",
// "copy-text", "pin").
std::string_view actionName(CaptureAction action);

}  // namespace kb::views::capture
