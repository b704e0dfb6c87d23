/*
 * Maps shortcut keys and modifiers to Win32 hot-key codes and registers each shortcut under a
 * fresh id. It then dispatches window-less WM_HOTKEY messages to the handler kept under that id,
 * and releases every registered id on destruction.
 */
#include "shell/windows/win_hot_keys.h"

#include "services/windows/win_text.h"

namespace kb::shell {

UINT hotKeyVirtualKey(ShortcutKey key) {
    switch (key) {
        case ShortcutKey::LetterD:
            return 'D';
        case ShortcutKey::PrintScreen:
            return VK_SNAPSHOT;
        case ShortcutKey::Numpad5:
            return VK_NUMPAD5;
        case ShortcutKey::Digit5:
            return '5';
    }
    // A key value outside the switch yields 0, which is then passed to the system as the key.
    return 0;
}

UINT hotKeyModifiers(const ShortcutModifiers& modifiers) {
    // Holding the keys down must not start a capture per auto-repeat.
    UINT flags = MOD_NOREPEAT;
    // E.g. ctrl and shift give MOD_NOREPEAT | MOD_CONTROL | MOD_SHIFT.
    if (modifiers.ctrl) flags |= MOD_CONTROL;
    if (modifiers.shift) flags |= MOD_SHIFT;
    if (modifiers.alt) flags |= MOD_ALT;
    return flags;
}

WinHotKeys::~WinHotKeys() {
    for (const auto& [id, handler] : handlers_) UnregisterHotKey(nullptr, id);
}

Status WinHotKeys::registerShortcut(const CaptureShortcut& shortcut, ShortcutHandler handler) {
    // Ids count up from 1 and are used up even when registration fails, so no id is ever handed
    // out twice.
    const int id = nextId_++;
    if (!RegisterHotKey(nullptr, id, hotKeyModifiers(shortcut.modifiers),
                        hotKeyVirtualKey(shortcut.key))) {
        return fail(services::win::errorText(GetLastError()));
    }
    // The handler is stored only after the system accepted the hot key, so the destructor
    // unregisters only ids that were registered.
    handlers_[id] = std::move(handler);
    return {};
}

bool WinHotKeys::handleMessage(const MSG& message) {
    // The hot keys were registered without a window, so a message aimed at a window is not one of
    // them.
    if (message.message != WM_HOTKEY || message.hwnd != nullptr) return false;
    auto it = handlers_.find(static_cast<int>(message.wParam));
    if (it == handlers_.end()) return false;
    it->second(ShortcutState::Pressed, KeyTime(message.time));
    return true;
}

}  // namespace kb::shell
