#pragma once

#include <string_view>

namespace kb::views {

// Whether dotted version `a` is newer than `b`. Parts are decimal numbers compared one
// by one; a missing part, or one that is not a number as a whole ("30-beta"), is 0.
bool isNewerVersion(std::string_view a, std::string_view b);

}  // namespace kb::views
