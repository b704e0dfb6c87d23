#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kb::services {

// One argument quoted so that CommandLineToArgvW and the C runtime read it back
// unchanged: wrapped in double quotes when it is empty or holds white space or a
// quote, with quotes and the backslashes before them escaped.
std::string quoteWindowsArgument(std::string_view argument);

// The command line CreateProcessW gets: the program (quoted when it holds white space;
// the first word is not read with backslash escapes) and the quoted arguments.
std::string windowsCommandLine(std::string_view program, const std::vector<std::string>& arguments);

}  // namespace kb::services
