/*
 * Encodes bytes as standard padded Base64 and decodes it strictly, both through lookup tables
 * built at compile time. Encoding reads six bytes at a time as four 12-bit groups and copies two
 * characters per group from a pair table. It then finishes with at most one three-byte group and a
 * padded tail of one or two bytes. Decoding ORs four pre-shifted table entries into a quad's
 * 24-bit value, and an invalid symbol raises a high bit so one mask test catches it. Padding and
 * leftover bits are checked only in the last quad, and a fault's offset is found afterwards by
 * rescanning its quad.
 */
#include "codec/base64.h"

#include <array>
#include <cstring>

namespace kb::base64 {

namespace {

// A character's position here is its 6-bit value.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every 12-bit group maps to its two output symbols, so one lookup yields two characters.
constexpr std::array<std::array<char, 2>, 4096> makePairTable() {
    std::array<std::array<char, 2>, 4096> table{};
    // The high six bits pick the first symbol and the low six the second. For example, i = 65
    // gives 1 and 1, so "BB".
    for (unsigned i = 0; i < 4096; ++i) table[i] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
    return table;
}
// 4096 two-character entries, 8 KiB, built at compile time.
constexpr auto kPairs = makePairTable();

// Symbol values pre-shifted into their place in a 24-bit group. A symbol outside the
// alphabet sets a bit above the 24 data bits, so a whole quad is checked with one compare.
constexpr std::uint32_t kInvalid = 0xFF000000u;
constexpr std::array<std::uint32_t, 256> makeDecodeTable(int shift) {
    std::array<std::uint32_t, 256> table{};
    // Every byte starts invalid, and only the 64 alphabet characters get a value. '=' therefore
    // counts as invalid here and is handled apart.
    for (auto& entry : table) entry = kInvalid;
    for (std::uint32_t v = 0; v < 64; ++v)
        table[static_cast<unsigned char>(kAlphabet[v])] = v << shift;
    return table;
}
// One table per symbol position, at shifts 18, 12, 6 and 0. For "TWFu" (19, 22, 5, 46) the OR is
// 0x4D616E, the bytes "Man".
constexpr auto kDec0 = makeDecodeTable(18);
constexpr auto kDec1 = makeDecodeTable(12);
constexpr auto kDec2 = makeDecodeTable(6);
constexpr auto kDec3 = makeDecodeTable(0);

// Valid values fit in 24 bits, so any bad symbol leaves a bit of kInvalid set in the result.
inline std::uint32_t quadValue(const unsigned char* s) {
    return kDec0[s[0]] | kDec1[s[1]] | kDec2[s[2]] | kDec3[s[3]];
}

// A valid kDec3 entry is below 64 and so never equals kInvalid.
inline bool isSymbol(unsigned char c) {
    return kDec3[c] != kInvalid;
}

Error invalidAt(std::string_view text, std::size_t offset) {
    // '=' outside the allowed padding places gets the padding message, not the symbol one.
    if (text[offset] == '=') return fail("Invalid Base64: invalid padding");
    return fail("Invalid Base64: invalid symbol at offset " + std::to_string(offset));
}

// The first offending character of a quad known to contain one.
Error quadFault(std::string_view text, std::size_t start) {
    for (std::size_t i = start; i < start + 4; ++i) {
        if (!isSymbol(static_cast<unsigned char>(text[i]))) return invalidAt(text, i);
    }
    // Reached only if the quad holds no invalid symbol, which the callers rule out by their mask
    // test.
    return fail("Invalid Base64: invalid symbol at offset " + std::to_string(start));
}

}  // namespace

void encodeAppend(std::string& out, std::span<const std::uint8_t> bytes) {
    const std::size_t n = bytes.size();
    const std::size_t start = out.size();
    // Every started group of three bytes takes four characters. For example, n = 5 gives 7 / 3 * 4
    // = 8.
    const std::size_t encodedSize = (n + 2) / 3 * 4;
    out.reserve(start + encodedSize);
    // Sized up front so dst can write in place; anything already in out is kept ahead of it.
    out.resize(start + encodedSize);

    const std::uint8_t* in = bytes.data();
    char* dst = out.data() + start;
    std::size_t i = 0;

    // Six input bytes give four 12-bit groups, i.e. eight symbols.
    for (; i + 6 <= n; i += 6, dst += 8) {
        // The 48 bits sit low in a 64-bit word, and shifts of 36, 24, 12 and 0 take out the four
        // 12-bit groups.
        const std::uint64_t v = (std::uint64_t{in[i]} << 40) | (std::uint64_t{in[i + 1]} << 32) |
                                (std::uint64_t{in[i + 2]} << 24) |
                                (std::uint64_t{in[i + 3]} << 16) | (std::uint64_t{in[i + 4]} << 8) |
                                std::uint64_t{in[i + 5]};
        std::memcpy(dst + 0, kPairs[(v >> 36) & 0xFFF].data(), 2);
        std::memcpy(dst + 2, kPairs[(v >> 24) & 0xFFF].data(), 2);
        std::memcpy(dst + 4, kPairs[(v >> 12) & 0xFFF].data(), 2);
        std::memcpy(dst + 6, kPairs[v & 0xFFF].data(), 2);
    }
    // Fewer than six bytes remain here, so at most one full group of three.
    if (i + 3 <= n) {
        const std::uint32_t v =
            (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
        std::memcpy(dst + 0, kPairs[v >> 12].data(), 2);
        std::memcpy(dst + 2, kPairs[v & 0xFFF].data(), 2);
        i += 3;
        dst += 4;
    }
    const std::size_t rest = n - i;
    // rest is 0, 1 or 2; 0 needs no tail.
    if (rest == 1) {
        const std::uint32_t v = in[i];
        dst[0] = kAlphabet[v >> 2];
        // The byte's low two bits become the top of a 6-bit symbol. For example, 0xFF encodes as
        // "/w==".
        dst[1] = kAlphabet[(v & 3) << 4];
        dst[2] = '=';
        dst[3] = '=';
    } else if (rest == 2) {
        // 16 bits split 6, 6 and 4, and the last four are shifted up to fill a symbol.
        const std::uint32_t v = (std::uint32_t{in[i]} << 8) | in[i + 1];
        dst[0] = kAlphabet[v >> 10];
        dst[1] = kAlphabet[(v >> 4) & 63];
        dst[2] = kAlphabet[(v & 15) << 2];
        dst[3] = '=';
    }
}

std::string encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    encodeAppend(out, bytes);
    return out;
}

Result<std::vector<std::uint8_t>> decode(std::string_view text) {
    const std::size_t n = text.size();
    // Empty text decodes to no bytes and is not an error.
    if (n == 0) return std::vector<std::uint8_t>{};
    if (n % 4 != 0) return fail("Invalid Base64: length is not a multiple of four");

    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    // Quads before this offset are decoded by the loops; only this one may be padded.
    const std::size_t lastQuad = n - 4;

    // The last quad alone may carry padding: "xx==" or "xxx=".
    const unsigned char* tail = s + lastQuad;
    std::size_t padding = 0;
    // With "xx=y" the padding stays 0, and the '=' at tail[2] then fails the symbol check with the
    // padding message.
    if (tail[3] == '=') padding = tail[2] == '=' ? 2 : 1;

    // For example, "TWE=" gives 4 / 4 * 3 - 1 = 2 bytes.
    std::vector<std::uint8_t> out(n / 4 * 3 - padding);
    std::uint8_t* dst = out.data();

    std::size_t i = 0;
    // Two quads per pass, stopping before the last quad.
    for (; i + 8 <= lastQuad; i += 8, dst += 6) {
        const std::uint32_t a = quadValue(s + i);
        const std::uint32_t b = quadValue(s + i + 4);
        // If both quads are bad, the first one's offset is the one reported.
        if ((a | b) & kInvalid) return quadFault(text, (a & kInvalid) ? i : i + 4);
        dst[0] = static_cast<std::uint8_t>(a >> 16);
        dst[1] = static_cast<std::uint8_t>(a >> 8);
        dst[2] = static_cast<std::uint8_t>(a);
        dst[3] = static_cast<std::uint8_t>(b >> 16);
        dst[4] = static_cast<std::uint8_t>(b >> 8);
        dst[5] = static_cast<std::uint8_t>(b);
    }
    // At most one quad is left before the last.
    for (; i < lastQuad; i += 4, dst += 3) {
        const std::uint32_t a = quadValue(s + i);
        if (a & kInvalid) return quadFault(text, i);
        dst[0] = static_cast<std::uint8_t>(a >> 16);
        dst[1] = static_cast<std::uint8_t>(a >> 8);
        dst[2] = static_cast<std::uint8_t>(a);
    }

    // Symbols of the last quad, in text order so the first fault is the one reported.
    const std::size_t symbols = 4 - padding;
    for (std::size_t k = 0; k < symbols; ++k) {
        if (!isSymbol(tail[k])) return invalidAt(text, lastQuad + k);
    }
    std::uint32_t v = 0;
    // Absent padded symbols leave their bits zero.
    for (std::size_t k = 0; k < symbols; ++k) v |= kDec3[tail[k]] << (18 - 6 * k);

    if (padding == 0) {
        dst[0] = static_cast<std::uint8_t>(v >> 16);
        dst[1] = static_cast<std::uint8_t>(v >> 8);
        dst[2] = static_cast<std::uint8_t>(v);
    } else if (padding == 1) {
        // Three symbols carry 18 bits, of which 16 are data, so the third symbol's low 2 bits must
        // be zero. "TWE=" decodes to "Ma", but "TWF=" is rejected.
        if (v & 0xFF) return fail("Invalid Base64: non-zero trailing bits");
        dst[0] = static_cast<std::uint8_t>(v >> 16);
        dst[1] = static_cast<std::uint8_t>(v >> 8);
    } else {
        // Two symbols carry 12 bits, and the low 4 bits of the second must be zero.
        if (v & 0xFFFF) return fail("Invalid Base64: non-zero trailing bits");
        dst[0] = static_cast<std::uint8_t>(v >> 16);
    }
    return out;
}

}  // namespace kb::base64
