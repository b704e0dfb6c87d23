#pragma once

#include <string_view>
#include <variant>

namespace kb::views::capture {

// The ways to finish a capture. A key and a toolbar button run the same action; while
// one runs the editor is busy with it.
enum class CaptureAction { Copy, QuickSave, SaveAs, Upload };

// The editor's own commands, shared by keys and toolbar buttons.
enum class EditorCommand { Undo, Redo, Clear, Cancel, Nudge };

// What a key or a button asks for.
using Command = std::variant<EditorCommand, CaptureAction>;

// The action's name where it is encoded ("copy", "quick-save", "save-as", "upload").
std::string_view actionName(CaptureAction action);

}  // namespace kb::views::capture
