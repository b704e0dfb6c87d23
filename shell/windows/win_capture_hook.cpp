#include <windows.h>

#include "shell/capture_hook.h"

namespace kb::shell {

namespace {

bool isDown(int virtualKey) {
    return (GetAsyncKeyState(virtualKey) & 0x8000) != 0;
}

LRESULT CALLBACK captureKeyHook(int code, WPARAM message, LPARAM data) {
    if (code >= 0 && (message == WM_KEYDOWN || message == WM_SYSKEYDOWN)) {
        const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
        const HookModifiers modifiers{
            isDown(VK_CONTROL) || isDown(VK_LCONTROL) || isDown(VK_RCONTROL),
            isDown(VK_SHIFT) || isDown(VK_LSHIFT) || isDown(VK_RSHIFT),
            isDown(VK_MENU) || isDown(VK_LMENU) || isDown(VK_RMENU)};
        if (applyCaptureHookRules(key->vkCode, modifiers, true)) return 1;
    }
    return CallNextHookEx(nullptr, code, message, data);
}

}  // namespace

void runPlatformCaptureHook(const WriteError& writeError) {
    HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, captureKeyHook, nullptr, 0);
    if (!hook) {
        writeError("Kestrelbay could not install Windows capture keyboard hook\n");
        return;
    }
    // The system calls the hook on this thread while it waits for messages.
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    }
    UnhookWindowsHookEx(hook);
}

}  // namespace kb::shell
