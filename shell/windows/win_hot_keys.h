#pragma once

#include <windows.h>

#include <functional>
#include <map>

#include "shell/global_shortcuts.h"

namespace kb::shell {

// Global shortcuts as hot keys of the calling thread (RegisterHotKey without a window):
// the system posts WM_HOTKEY to that thread's queue, and whoever pumps it hands each
// message to handleMessage. Presses only; Windows reports no release, and MOD_NOREPEAT
// keeps a held key to one press.
class WinHotKeys final : public GlobalShortcutService {
  public:
    WinHotKeys() = default;
    ~WinHotKeys() override;
    WinHotKeys(const WinHotKeys&) = delete;
    WinHotKeys& operator=(const WinHotKeys&) = delete;

    // Fails with the system's message, e.g. when another program holds the combination.
    Status registerShortcut(const CaptureShortcut& shortcut, ShortcutHandler handler) override;

    // True when `message` was one of our hot keys (its handler has run, with the message's
    // time, which shares GetTickCount's clock with the key hook's time stamps).
    bool handleMessage(const MSG& message);

  private:
    std::map<int, ShortcutHandler> handlers_;
    int nextId_ = 1;
};

// The virtual key and MOD_ flags the system is asked for.
UINT hotKeyVirtualKey(ShortcutKey key);
UINT hotKeyModifiers(const ShortcutModifiers& modifiers);

}  // namespace kb::shell
