/*
 * Compares dotted version strings part by part, treating each part as a decimal number of any
 * length held as text.
 */
#include "views/common/version.h"

#include <algorithm>
#include <vector>

namespace kb::views {

namespace {

// "0.4.30" splits into "0", "4" and "30"; an empty text, doubled dots and a trailing dot all give
// empty parts.
std::vector<std::string_view> splitAtDots(std::string_view text) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t dot = text.find('.');
        parts.push_back(text.substr(0, dot));
        if (dot == std::string_view::npos) return parts;
        text.remove_prefix(dot + 1);
    }
}

// The part's digits without leading zeros ("" for zero); anything but plain digits is 0.
// Kept as text so that parts of any length compare without overflow.
std::string_view numberOf(std::string_view part) {
    if (part.empty() ||
        !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    const std::size_t first = part.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view() : part.substr(first);
}

int compareNumbers(std::string_view a, std::string_view b) {
    // With leading zeros gone, a longer digit string is the larger number, and strings of equal
    // length compare by text: "100" beats "99" by length alone.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

bool isNewerVersion(std::string_view a, std::string_view b) {
    const auto left = splitAtDots(a);
    const auto right = splitAtDots(b);
    // Missing parts count as zero, so "1.2" and "1.2.0" are equal.
    const std::size_t count = std::max(left.size(), right.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view x = i < left.size() ? numberOf(left[i]) : std::string_view();
        const std::string_view y = i < right.size() ? numberOf(right[i]) : std::string_view();
        const int c = compareNumbers(x, y);
        if (c != 0) return c > 0;
    }
    // Equal versions are not newer.
    return false;
}

}  // namespace kb::views
