#include "shell/global_shortcuts.h"

namespace kb::shell {

Status registerCaptureShortcuts(GlobalShortcutService& service,
                                const std::function<void(KeyTime)>& triggerCapture,
                                const std::function<void(const std::string& line)>& writeError) {
    auto handler = [triggerCapture](ShortcutState state, KeyTime time) {
        if (state == ShortcutState::Pressed) triggerCapture(time);
    };
    for (const CaptureShortcut& shortcut : kCaptureShortcuts) {
        Status s = service.registerShortcut(shortcut, handler);
        if (s) continue;
        const std::string name(shortcut.name);
        if (shortcut.required) return fail(name + " could not be registered: " + s.error());
        writeError("Kestrelbay could not register " + name + ": " + s.error() + "\n");
    }
    return {};
}

}  // namespace kb::shell
