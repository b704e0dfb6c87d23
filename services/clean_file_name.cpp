#include "services/clean_file_name.h"

#include "services/text.h"

namespace kb::services {

namespace {

std::string_view trimWhiteSpace(std::string_view s) {
    while (!s.empty()) {
        text::Decoded d = text::decodeUtf8(s);
        if (!d.codePoint || !text::isWhiteSpace(*d.codePoint)) break;
        s.remove_prefix(d.length);
    }
    while (!s.empty()) {
        text::Decoded d = text::decodeLastUtf8(s);
        if (!d.codePoint || !text::isWhiteSpace(*d.codePoint)) break;
        s.remove_suffix(d.length);
    }
    return s;
}

// The nine characters Windows forbids in a name, and NUL, which ends a name at every
// file system call: kept, it would make the path answered differ from the file written.
bool isForbidden(char c) {
    switch (c) {
        case '\0':
        case '"':
        case '*':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '\\':
        case '|':
            return true;
        default:
            return false;
    }
}

std::string_view trimDotsAndSpaces(std::string_view s) {
    const auto first = s.find_first_not_of(". ");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(". ") - first + 1);
}

// Full Unicode lower-casing maps nothing but '.', 'p', 'n', 'g' and their ASCII capitals
// onto those four code points, so an ASCII-case-blind suffix test gives the same answer.
bool endsWithPng(std::string_view s) {
    return s.size() >= 4 && text::asciiLower(s.substr(s.size() - 4)) == ".png";
}

}  // namespace

std::string cleanFileName(std::string_view suggestedName) {
    std::string name(trimWhiteSpace(suggestedName));
    if (name.empty()) {
        name = kDefaultCaptureName;
    } else {
        for (char& c : name) {
            if (isForbidden(c)) c = '-';
        }
        name = std::string(trimDotsAndSpaces(name));
        if (name.empty()) name = kDefaultCaptureName;
    }
    if (!endsWithPng(name)) name += ".png";
    return name;
}

}  // namespace kb::services
