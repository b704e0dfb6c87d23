#include "shell/desktop_shortcuts.h"

#include "shell/global_shortcuts.h"

namespace kb::shell {

namespace {

std::string triggerOf(const CaptureShortcut& shortcut) {
    std::string trigger;
    if (shortcut.modifiers.ctrl) trigger += "CTRL+";
    if (shortcut.modifiers.alt) trigger += "ALT+";
    if (shortcut.modifiers.shift) trigger += "SHIFT+";
    // Key names are xkb's keysym names.
    switch (shortcut.key) {
        case ShortcutKey::LetterD:
            return trigger + "d";
        case ShortcutKey::PrintScreen:
            return trigger + "Print";
        case ShortcutKey::Numpad5:
            return trigger + "KP_5";
        case ShortcutKey::Digit5:
            return trigger + "5";
    }
    return trigger;
}

std::string idOf(const CaptureShortcut& shortcut) {
    std::string id = "capture-";
    for (char c : shortcut.name) {
        if (c == '+' || c == ' ') {
            if (id.back() != '-') id += '-';
        } else {
            id += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
    }
    return id;
}

}  // namespace

std::vector<DesktopShortcutSpec> captureShortcutsForDesktop() {
    std::vector<DesktopShortcutSpec> specs;
    for (const CaptureShortcut& shortcut : kCaptureShortcuts) {
        specs.push_back({idOf(shortcut),
                         "Capture a screenshot (" + std::string(shortcut.name) + ")",
                         triggerOf(shortcut)});
    }
    return specs;
}

}  // namespace kb::shell
