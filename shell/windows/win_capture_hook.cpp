/*
 * Installs a low-level keyboard hook on the thread that calls run, where each key-down is checked
 * against the capture hook rules and swallowed when they claim it. run pumps that thread's message
 * loop until stop posts WM_QUIT to it. The mutex guards the stopping flag and the thread id, so a
 * stop before run keeps the hook from being installed, and a stop during run ends the loop.
 */
#include <windows.h>

#include <mutex>

#include "shell/capture_hook.h"
#include "shell/held_keys.h"

namespace kb::shell {

namespace {

bool isDown(int virtualKey) {
    // The high bit of GetAsyncKeyState is set while the key is down at the moment of the call.
    return (GetAsyncKeyState(virtualKey) & 0x8000) != 0;
}

// Only the hook thread calls the hook procedure.
HeldKeys heldKeys;

LRESULT CALLBACK captureKeyHook(int code, WPARAM message, LPARAM data) {
    if (code >= 0) {
        const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
        if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
            // Auto-repeat sends further key-downs while the key is held.
            const bool repeat = !heldKeys.press(key->vkCode, key->time);
            const HookModifiers modifiers{
                isDown(VK_CONTROL) || isDown(VK_LCONTROL) || isDown(VK_RCONTROL),
                isDown(VK_SHIFT) || isDown(VK_LSHIFT) || isDown(VK_RSHIFT),
                isDown(VK_MENU) || isDown(VK_LMENU) || isDown(VK_RMENU)};
            // Returning 1 keeps a claimed key from reaching the rest of the hook chain; unclaimed
            // keys fall through to CallNextHookEx.
            if (applyCaptureHookRules(key->vkCode, modifiers, true, repeat, key->time)) return 1;
        } else if (message == WM_KEYUP || message == WM_SYSKEYUP) {
            heldKeys.release(key->vkCode, key->time);
        }
    }
    // Negative codes and every unclaimed event go on to the next hook unchanged.
    return CallNextHookEx(nullptr, code, message, data);
}

class WinCaptureHook final : public PlatformCaptureHook {
  public:
    void run(const WriteError& writeError) override {
        // The thread's message queue must exist before stop() can post to it.
        MSG message;
        PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
        {
            std::lock_guard lock(mutex_);
            // stop() already ran, so the hook is never installed and the thread id stays 0.
            if (stopping_) return;
            threadId_ = GetCurrentThreadId();
        }
        HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, captureKeyHook, nullptr, 0);
        if (!hook) {
            writeError("Kestrelbay could not install Windows capture keyboard hook\n");
        } else {
            // The system calls the hook on this thread while it waits for messages.
            while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            }
            UnhookWindowsHookEx(hook);
        }
        std::lock_guard lock(mutex_);
        // Cleared under the lock so a later stop no longer posts to a thread that has left its
        // loop.
        threadId_ = 0;
    }

    void stop() override {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        if (threadId_) PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    }

  private:
    std::mutex mutex_;
    bool stopping_ = false;
    DWORD threadId_ = 0;
};

}  // namespace

std::unique_ptr<PlatformCaptureHook> makePlatformCaptureHook() {
    return std::make_unique<WinCaptureHook>();
}

}  // namespace kb::shell
