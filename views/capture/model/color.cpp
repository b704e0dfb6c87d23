/*
 * Writes and reads colours as "#rrggbb" text.
 */
#include "views/capture/model/color.h"

#include <cstdio>

namespace kb::views::capture {

std::string Color::hex() const {
    char text[8];
    // Only the low 24 bits are printed, so 0x12dc2626 gives "#dc2626". Eight bytes hold the seven
    // characters and the terminator.
    std::snprintf(text, sizeof text, "#%06x", unsigned(rgb & 0xffffff));
    return text;
}

std::optional<Color> Color::fromHex(std::string_view text) {
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text.substr(1)) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        // Six digits fill exactly 24 bits, so no check for overflow is needed; for example
        // "#DC2626" gives 0xdc2626.
        value = value << 4 | std::uint32_t(digit);
    }
    return Color{value};
}

std::ostream& operator<<(std::ostream& out, const Color& color) {
    return out << color.hex();
}

}  // namespace kb::views::capture
