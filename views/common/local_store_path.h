#pragma once

#include <string>

namespace kb::views {

// The user's local store: a folder of the program under the user's data folder
// ($XDG_DATA_HOME on Linux, %LOCALAPPDATA% on Windows).
std::string defaultLocalStorePath();

}  // namespace kb::views
