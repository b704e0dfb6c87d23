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
}  // namespace

bool isStartupLaunch(const std::vector<std::string>& arguments) {
    return std::any_of(arguments.begin(), arguments.end(), [](const std::string& arg) {
        return equalsIgnoringAsciiCase(arg, "--startup");
    });
}

}  // namespace kb::shell
