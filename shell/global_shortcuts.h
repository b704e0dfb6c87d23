#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "codec/result.h"
#include "shell/held_keys.h"

namespace kb::shell {

enum class ShortcutKey { LetterD, PrintScreen, Numpad5, Digit5 };

struct ShortcutModifiers {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
};

struct CaptureShortcut {
    std::string_view name;
    ShortcutModifiers modifiers;
    ShortcutKey key;
    bool required;  // start-up fails when it cannot be registered
};

// Registered in this order.
inline constexpr std::array<CaptureShortcut, 4> kCaptureShortcuts = {{
    {"Alt+Shift+D", {false, true, true}, ShortcutKey::LetterD, true},
    {"Print Screen", {}, ShortcutKey::PrintScreen, false},
    {"Ctrl+Shift+Numpad 5", {true, true, false}, ShortcutKey::Numpad5, false},
    {"Ctrl+Shift+5", {true, true, false}, ShortcutKey::Digit5, false},
}};

enum class ShortcutState { Pressed, Released };

// Told of a press or release of a shortcut, with the time stamp of its key event.
using ShortcutHandler = std::function<void(ShortcutState state, KeyTime time)>;

// The platform's global-shortcut service. Handlers run on the main thread. A key held
// down is one press: its auto-repeats are not reported.
class GlobalShortcutService {
  public:
    virtual ~GlobalShortcutService() = default;
    // Fails with the platform's reason when the combination cannot be registered.
    virtual Status registerShortcut(const CaptureShortcut& shortcut, ShortcutHandler handler) = 0;
};

// XGrabKey on the root on X11, RegisterHotKey on Windows.
std::unique_ptr<GlobalShortcutService> makePlatformShortcutService();

// Registers the four capture shortcuts with one handler: a press triggers a capture with
// the key event's time stamp, a release does nothing. An optional one that is refused is
// reported through `writeError`; a refused required one fails.
Status registerCaptureShortcuts(GlobalShortcutService& service,
                                const std::function<void(KeyTime)>& triggerCapture,
                                const std::function<void(const std::string& line)>& writeError);

}  // namespace kb::shell
