/*
 * Builds the command-line text for CreateProcessW, quoting each argument so that Windows argument
 * parsing splits it back into the same strings.
 */
#include "services/windows_command_line.h"

namespace kb::services {

std::string quoteWindowsArgument(std::string_view argument) {
    // An argument with no space, tab, newline, vertical tab or quote goes through unchanged;
    // backslashes on their own need no escaping.
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
        return std::string(argument);
    }
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            // Backslashes are counted, not written, until it is known whether a quote follows
            // them. Example: a\"b becomes "a\\\"b": the one backslash is doubled, and one more
            // escapes the quote.
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    // Backslashes before the closing quote would escape it.
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

std::string windowsCommandLine(std::string_view program,
                               const std::vector<std::string>& arguments) {
    std::string line;
    if (program.find_first_of(" \t") != std::string_view::npos) {
        line = "\"" + std::string(program) + "\"";
    } else {
        line = std::string(program);
    }
    for (const std::string& a : arguments) {
        line += ' ';
        line += quoteWindowsArgument(a);
    }
    return line;
}

}  // namespace kb::services
