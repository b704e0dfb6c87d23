#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kb::shell {

// A capture shortcut as a desktop binds it for a program (the GlobalShortcuts portal):
// an id of ours, a text the desktop shows, and the keys we would like, in the XDG
// shortcut form ("CTRL+SHIFT+5", "Print").
struct DesktopShortcutSpec {
    std::string id;
    std::string description;
    std::string preferredTrigger;
    bool operator==(const DesktopShortcutSpec&) const = default;
};

// The four capture shortcuts, in their registration order.
std::vector<DesktopShortcutSpec> captureShortcutsForDesktop();

// Capture shortcuts that the desktop binds for the program, where no program may grab a
// key for itself (Wayland). Bound once, after start-up, without holding anything up;
// the user's choice of keys is the desktop's to keep.
class DesktopShortcuts {
  public:
    virtual ~DesktopShortcuts() = default;
    // `trigger` is called on the main thread for each activation; `writeNote` gets a
    // line for the standard error stream when there is something to say (how to bind a
    // key instead, when the desktop binds none).
    virtual void start(std::function<void()> trigger,
                       std::function<void(const std::string& line)> writeNote) = 0;
};

}  // namespace kb::shell
