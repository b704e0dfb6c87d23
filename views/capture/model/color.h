#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace kb::views::capture {

// An opaque colour of the palette; written "#rrggbb" only where it leaves the program.
struct Color {
    std::uint32_t rgb = 0;

    constexpr int red() const { return int((rgb >> 16) & 0xff); }
    constexpr int green() const { return int((rgb >> 8) & 0xff); }
    constexpr int blue() const { return int(rgb & 0xff); }
    // "#dc2626": a number sign and six lower-case hexadecimal digits.
    std::string hex() const;
    // "#rrggbb" in either case; anything else is not a colour.
    static std::optional<Color> fromHex(std::string_view text);

    constexpr bool operator==(const Color&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Color& color);

inline constexpr Color kRed{0xdc2626};
inline constexpr Color kOrange{0xf97316};
inline constexpr Color kYellow{0xfacc15};
inline constexpr Color kGreen{0x16a34a};
inline constexpr Color kBlue{0x2563eb};
inline constexpr Color kWhite{0xffffff};

struct PaletteEntry {
    std::string_view name;  // as announced to assistive technology
    Color color;
};
inline constexpr std::array<PaletteEntry, 6> kPalette = {{{"Red", kRed},
                                                          {"Orange", kOrange},
                                                          {"Yellow", kYellow},
                                                          {"Green", kGreen},
                                                          {"Blue", kBlue},
                                                          {"White", kWhite}}};

}  // namespace kb::views::capture
