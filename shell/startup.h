#pragma once

#include <functional>
#include <string>
#include <vector>

#include "codec/result.h"
#include "shell/window_control.h"

namespace kb::shell {

// The steps that make the capture triggers; each is filled in by the trigger module.
struct StartupSteps {
    // Registers the capture shortcuts; a failure ends the start-up.
    std::function<Status()> registerShortcuts;
    // Starts the capture key hook. A hook the system refuses is reported and the
    // program runs on; only threads that cannot start end the start-up.
    std::function<Status()> installCaptureHook;
    // Builds the tray menu and icon; a failure ends the start-up.
    std::function<Status()> buildTray;
};

// Runs the start-up sequence in order. On a login start and a capture launch the main
// window stays hidden.
Status runStartupSequence(const std::vector<std::string>& arguments, WindowRegistry& windows,
                          const StartupSteps& steps);

}  // namespace kb::shell
