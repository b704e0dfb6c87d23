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

KeyAction classifyKey(const KeyInput& k, const KeyContext& c) {
    if (!c.overlayActive) return KeyAction::None;
    if (k.key == Key::Escape) return KeyAction::Cancel;
    if (k.key == Key::Z && k.control && !c.typingIntoField) return KeyAction::Undo;
    // Redo, which undo's users expect beside it; a text field keeps its own.
    if (k.key == Key::Y && k.control && !c.typingIntoField) return KeyAction::Redo;
    const bool exportable = !c.typingIntoField && c.selectionPresent && c.capturePresent && !c.busy;
    if (exportable) {
        // Letters match in either case and with or without Ctrl: Ctrl+C copies too.
        if (k.key == Key::C) return KeyAction::Copy;
        if (k.key == Key::S) return k.shift ? KeyAction::SaveAs : KeyAction::QuickSave;
        if (k.key == Key::U) return KeyAction::Upload;
    }
    if (arrowOf(k.key)) return KeyAction::Nudge;
    return KeyAction::None;
}

}  // namespace kb::views::capture
