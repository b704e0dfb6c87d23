#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kb::services::text {

// One UTF-8 sequence read from the front of `bytes`: its code point (nullopt for an
// invalid or truncated sequence) and how many bytes it took (at least one).
struct Decoded {
    std::optional<char32_t> codePoint;
    std::size_t length = 1;
};
Decoded decodeUtf8(std::string_view bytes);
// The code point that ends `bytes`, read backwards; same shape as decodeUtf8.
Decoded decodeLastUtf8(std::string_view bytes);

bool isValidUtf8(std::string_view bytes);
// Invalid sequences become U+FFFD; valid text comes back unchanged.
std::string lossyUtf8(std::string_view bytes);
void appendUtf8(std::string& out, char32_t codePoint);

// Unicode White_Space.
bool isWhiteSpace(char32_t c);
// `s` without the white space at either end.
std::string_view trimWhiteSpace(std::string_view s);

// UTF-8 <-> UTF-16 for the Windows back-ends. Unpaired surrogates and invalid UTF-8
// become U+FFFD.
std::u16string utf16FromUtf8(std::string_view utf8);
std::string utf8FromUtf16(std::u16string_view utf16);

// A-Z lowered, every other byte kept: the comparison the login item uses.
std::string asciiLower(std::string_view s);

}  // namespace kb::services::text
