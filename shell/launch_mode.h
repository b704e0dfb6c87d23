#pragma once

#include <string>
#include <vector>

namespace kb::shell {

// True when any argument is "--startup" in any ASCII letter case (the login item's mark).
bool isStartupLaunch(const std::vector<std::string>& arguments);

// True when any argument is "--capture" in any ASCII letter case: the launch asks for one
// capture (bound by the user to a key in the desktop's own shortcut settings).
bool isCaptureLaunch(const std::vector<std::string>& arguments);

// A start that shows no window: the login start, and the capture launch.
bool startsHidden(const std::vector<std::string>& arguments);

// What the running instance does for a second launch with these arguments.
enum class SecondLaunchAction { ShowMainWindow, TriggerCapture, Nothing };
SecondLaunchAction secondLaunchAction(const std::vector<std::string>& arguments);

}  // namespace kb::shell
