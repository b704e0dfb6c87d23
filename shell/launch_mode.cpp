#include "shell/launch_mode.h"

#include <algorithm>
#include <string_view>

namespace kb::shell {

namespace {
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

bool hasFlag(const std::vector<std::string>& arguments, std::string_view flag) {
    return std::any_of(arguments.begin(), arguments.end(), [flag](const std::string& arg) {
        return equalsIgnoringAsciiCase(arg, flag);
    });
}

}  // namespace

bool isStartupLaunch(const std::vector<std::string>& arguments) {
    return hasFlag(arguments, "--startup");
}

bool isCaptureLaunch(const std::vector<std::string>& arguments) {
    return hasFlag(arguments, "--capture");
}

bool startsHidden(const std::vector<std::string>& arguments) {
    return isStartupLaunch(arguments) || isCaptureLaunch(arguments);
}

SecondLaunchAction secondLaunchAction(const std::vector<std::string>& arguments) {
    if (isCaptureLaunch(arguments)) return SecondLaunchAction::TriggerCapture;
    if (isStartupLaunch(arguments)) return SecondLaunchAction::Nothing;
    return SecondLaunchAction::ShowMainWindow;
}

}  // namespace kb::shell
