#include "views/capture/capture_keys.h"

namespace kb::views::capture {

std::optional<ArrowKey> arrowOf(Key key) {
    switch (key) {
        case Key::ArrowUp:
            return ArrowKey::Up;
        case Key::ArrowRight:
            return ArrowKey::Right;
        case Key::ArrowDown:
            return ArrowKey::Down;
        case Key::ArrowLeft:
            return ArrowKey::Left;
        default:
            return std::nullopt;
    }
}

std::optional<Command> classifyKey(const KeyInput& k, const KeyContext& c) {
    if (!c.overlayActive) return std::nullopt;
    if (k.key == Key::Escape) return EditorCommand::Cancel;
    if (k.key == Key::Z && k.control && !c.typingIntoField) return EditorCommand::Undo;
    // Redo, which undo's users expect beside it; a text field keeps its own.
    if (k.key == Key::Y && k.control && !c.typingIntoField) return EditorCommand::Redo;
    const bool exportable = !c.typingIntoField && c.selectionPresent && c.capturePresent && !c.busy;
    if (exportable) {
        // Letters match in either case and with or without Ctrl: Ctrl+C copies too.
        if (k.key == Key::C) return CaptureAction::Copy;
        if (k.key == Key::S) return k.shift ? CaptureAction::SaveAs : CaptureAction::QuickSave;
        if (k.key == Key::U) return CaptureAction::Upload;
    }
    if (arrowOf(k.key)) return EditorCommand::Nudge;
    return std::nullopt;
}

}  // namespace kb::views::capture
