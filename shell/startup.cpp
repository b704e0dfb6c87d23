/*
 * Runs the start-up steps that are set, in order: shortcuts, capture hook, tray. The first failing
 * step's status is returned at once. Afterwards the main window is hidden or shown, depending on
 * the arguments.
 */
#include "shell/startup.h"

#include "shell/launch_mode.h"
#include "shell/window_sequences.h"
#include "shell/window_table.h"

namespace kb::shell {

Status runStartupSequence(const std::vector<std::string>& arguments, WindowRegistry& windows,
                          const StartupSteps& steps) {
    const bool hidden = startsHidden(arguments);
    if (steps.registerShortcuts) {
        if (Status s = steps.registerShortcuts(); !s) return s;
    }
    if (steps.installCaptureHook) {
        if (Status s = steps.installCaptureHook(); !s) return s;
    }
    if (steps.buildTray) {
        if (Status s = steps.buildTray(); !s) return s;
    }
    if (hidden) {
        // With no main window registered, a hidden start does nothing; hide's result is discarded.
        if (WindowControl* main = windows.findWindow(kMainLabel)) (void)main->hide();
    } else {
        showMainWindow(windows);
    }
    return {};
}

}  // namespace kb::shell
