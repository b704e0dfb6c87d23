/*
 * UTF-8 helpers built around decodeUtf8, which reads one sequence and reports its code point and
 * byte length. Every other function steps through text with it: validation, lossy repair, trimming
 * and UTF-16 conversion. On non-empty input an invalid sequence still consumes at least one byte,
 * so every loop advances.
 */
#include "services/text.h"

namespace kb::services::text {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

}  // namespace

Decoded decodeUtf8(std::string_view bytes) {
    if (bytes.empty()) return {std::nullopt, 0};
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    if (b0 < 0x80) return {b0, 1};

    std::size_t length;
    char32_t c;
    char32_t minimum;
    // Lead bytes C0 and C1 could only give overlong two-byte forms, and F5 to FF would pass
    // U+10FFFF, so they take the one-byte error branch.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2, c = b0 & 0x1F, minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3, c = b0 & 0x0F, minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4, c = b0 & 0x07, minimum = 0x10000;
    } else {
        return {std::nullopt, 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        // A broken sequence consumes only the bytes that looked right, so the next
        // lead byte is read on its own.
        if (i >= bytes.size() || !isContinuation(static_cast<unsigned char>(bytes[i])))
            return {std::nullopt, i};
        // Each continuation byte adds six bits. For E2 82 AC, c goes 0x2, then 0x82, then 0x20AC.
        c = (c << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
    }
    // Rejects overlong forms (E0 80 80 gives 0, below 0x800), values past U+10FFFF such as F4 90
    // 80 80, and surrogates. The whole sequence is consumed.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {std::nullopt, length};
    return {c, length};
}

Decoded decodeLastUtf8(std::string_view bytes) {
    if (bytes.empty()) return {std::nullopt, 0};
    std::size_t start = bytes.size() - 1;
    // Steps back over at most three continuation bytes, the longest tail of a four-byte sequence,
    // looking for the lead byte.
    while (start > 0 && bytes.size() - start < 4 &&
           isContinuation(static_cast<unsigned char>(bytes[start])))
        --start;
    Decoded d = decodeUtf8(bytes.substr(start));
    // The sequence must end exactly at the end of bytes. Otherwise only the last byte is reported
    // invalid, so a backward walk drops one byte at a time.
    if (d.codePoint && start + d.length == bytes.size()) return d;
    return {std::nullopt, 1};
}

bool isValidUtf8(std::string_view bytes) {
    while (!bytes.empty()) {
        Decoded d = decodeUtf8(bytes);
        if (!d.codePoint) return false;
        bytes.remove_prefix(d.length);
    }
    return true;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // From 0x10000 four bytes are needed. U+1F600 gives F0 9F 98 80.
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string lossyUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        Decoded d = decodeUtf8(bytes);
        if (d.codePoint) {
            out.append(bytes.substr(0, d.length));
        } else {
            // One replacement stands for all the bytes decodeUtf8 consumed. E2 82 61 becomes
            // U+FFFD and then 'a', since decoding stopped at 0x61.
            appendUtf8(out, kReplacement);
        }
        bytes.remove_prefix(d.length);
    }
    return out;
}

bool isWhiteSpace(char32_t c) {
    switch (c) {
        case 0x0009:
        case 0x000A:
        case 0x000B:
        case 0x000C:
        case 0x000D:
        case 0x0020:
        case 0x0085:
        case 0x00A0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

std::string_view trimWhiteSpace(std::string_view s) {
    while (!s.empty()) {
        const Decoded d = decodeUtf8(s);
        // Trimming also stops at an invalid sequence, so invalid bytes are never trimmed away.
        if (!d.codePoint || !isWhiteSpace(*d.codePoint)) break;
        s.remove_prefix(d.length);
    }
    while (!s.empty()) {
        const Decoded d = decodeLastUtf8(s);
        if (!d.codePoint || !isWhiteSpace(*d.codePoint)) break;
        s.remove_suffix(d.length);
    }
    return s;
}

std::u16string utf16FromUtf8(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        Decoded d = decodeUtf8(utf8);
        const char32_t c = d.codePoint.value_or(kReplacement);
        // Above U+FFFF a surrogate pair is written. U+1F600 minus 0x10000 is 0xF600, which gives
        // D83D and DE00.
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        utf8.remove_prefix(d.length);
    }
    return out;
}

std::string utf8FromUtf16(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        // A high surrogate joins only an immediately following low one. Any other surrogate
        // becomes U+FFFD alone.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        appendUtf8(out, c);
    }
    return out;
}

std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (char& ch : out) {
        // Only ASCII bytes change, so multibyte UTF-8 sequences, whose bytes are all 0x80 or
        // above, pass through intact.
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return out;
}

}  // namespace kb::services::text
