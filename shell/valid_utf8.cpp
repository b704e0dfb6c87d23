#include "shell/valid_utf8.h"

#include <cstdint>

namespace kb::shell {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence at `at`, or 0 when it is not one (RFC 3629).
size_t sequenceLength(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return std::uint8_t(text[at + i]); };
    const std::uint8_t lead = byte(0);
    size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // no overlong forms
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (size_t i = 2; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
    }
    return length;
}

}  // namespace

std::string validUtf8(std::string text) {
    size_t at = 0;
    // Most text is ASCII or already valid: look before copying anything.
    for (; at < text.size(); ++at) {
        if (std::uint8_t(text[at]) < 0x80) continue;
        const size_t length = sequenceLength(text, at);
        if (length == 0) break;
        at += length - 1;
    }
    if (at == text.size()) return text;

    std::string out(text, 0, at);
    out.reserve(text.size() + 16);
    while (at < text.size()) {
        if (std::uint8_t(text[at]) < 0x80) {
            out.push_back(text[at++]);
            continue;
        }
        if (const size_t length = sequenceLength(text, at)) {
            out.append(text, at, length);
            at += length;
        } else {
            out.append(kReplacement);
            ++at;
        }
    }
    return out;
}

}  // namespace kb::shell
