#pragma once

#include <string>
#include <string_view>

namespace kb::services {

inline constexpr std::string_view kDefaultCaptureName = "kestrelbay-capture";

// Turns a view's suggested name into the file name both save commands use: trimmed,
// the nine characters Windows forbids and NUL replaced by "-", dots and spaces taken
// off both ends, ".png" appended unless the name already ends with it in any letter case.
std::string cleanFileName(std::string_view suggestedName);

}  // namespace kb::services
