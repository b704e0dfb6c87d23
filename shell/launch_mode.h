#pragma once

#include <string>
#include <vector>

namespace kb::shell {

// True when any argument is "--startup" in any ASCII letter case (the login item's mark).
bool isStartupLaunch(const std::vector<std::string>& arguments);

}  // namespace kb::shell
