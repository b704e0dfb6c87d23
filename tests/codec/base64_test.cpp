/*
 * Checks the base64 codec's encode, encodeAppend and decode against the standard's known vectors,
 * against a separate bit-at-a-time reference coder, and against a table of malformed texts whose
 * exact error messages are pinned. Random inputs come from generators seeded per case, so every
 * run sees the same bytes. Decoding is expected to be strict: no white space, no URL-safe symbols,
 * padding only at the end, zero bits below the last whole byte, and the first fault in text order
 * decides the message.
 */
#include "codec/base64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// Seeding with the caller's value makes each length's data the same on every run; each 32-bit draw
// is cut to its low byte.
Bytes randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng());
    return out;
}

// Bit-at-a-time coder, deliberately unlike the table-driven one under test.
std::string referenceEncode(const Bytes& in) {
    static const char* alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // acc keeps the last few input bytes and bits counts how many of its low bits are still
    // unsent; unsigned shifts may drop high bits, which is harmless because only the low bits are
    // ever read through the mask of 63.
    unsigned acc = 0;
    int bits = 0;
    for (std::uint8_t b : in) {
        acc = (acc << 8) | b;
        bits += 8;
        // Emits the top six pending bits whenever six are available: for 'f' (0x66) bits becomes
        // 8, then 2, and (0x66 >> 2) & 63 = 25 gives 'Z'.
        while (bits >= 6) {
            bits -= 6;
            out.push_back(alphabet[(acc >> bits) & 63]);
        }
    }
    // Left-aligns the remaining bits with zero bits after them: for 'f' the two leftover bits 10
    // become 100000 = 32, giving 'g', and the padding loop then makes "Zg==".
    if (bits > 0) out.push_back(alphabet[(acc << (6 - bits)) & 63]);
    while (out.size() % 4) out.push_back('=');
    return out;
}

TEST(Base64, EncodesTheKnownVectorsOfTheStandard) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    // Each vector is checked in both directions, so encode and decode must agree on the same text.
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(kb::base64::encode(bytesOf(plain)), encoded) << plain;
        auto decoded = kb::base64::decode(encoded);
        ASSERT_TRUE(decoded.ok()) << encoded << ": " << decoded.error();
        EXPECT_EQ(*decoded, bytesOf(plain)) << encoded;
    }
}

TEST(Base64, AgreesWithABitwiseCoderForEveryLengthUpToThreeHundred) {
    // Lengths 0 to 300 hit every remainder modulo three many times, and the seed n + 1 gives each
    // length different data.
    for (std::size_t n = 0; n <= 300; ++n) {
        const Bytes data = randomBytes(n, static_cast<unsigned>(n) + 1);
        const std::string expected = referenceEncode(data);
        EXPECT_EQ(kb::base64::encode(data), expected) << "length " << n;
        auto decoded = kb::base64::decode(expected);
        ASSERT_TRUE(decoded.ok()) << "length " << n << ": " << decoded.error();
        EXPECT_EQ(*decoded, data) << "length " << n;
    }
}

TEST(Base64, RoundTripsEveryByteValueInEveryPosition) {
    Bytes data;
    // Prefixing 0, 1 or 2 zero bytes moves every value 0 to 255 through each of the three
    // positions of a three-byte group.
    for (int shift = 0; shift < 3; ++shift) {
        data.assign(shift, 0);
        for (int v = 0; v < 256; ++v) data.push_back(static_cast<std::uint8_t>(v));
        const std::string text = kb::base64::encode(data);
        EXPECT_EQ(text, referenceEncode(data));
        auto decoded = kb::base64::decode(text);
        ASSERT_TRUE(decoded.ok()) << decoded.error();
        EXPECT_EQ(*decoded, data);
    }
}

// "foobar!" is seven bytes, so the appended text is "Zm9vYmFy" plus "IQ==" for the last byte,
// after the untouched "prefix:".
TEST(Base64, AppendKeepsWhatTheStringAlreadyHeld) {
    std::string out = "prefix:";
    kb::base64::encodeAppend(out, bytesOf("foobar!"));
    EXPECT_EQ(out, "prefix:Zm9vYmFyIQ==");
}

TEST(Base64, EmptyTextDecodesToNoBytes) {
    auto decoded = kb::base64::decode("");
    ASSERT_TRUE(decoded.ok());
    EXPECT_TRUE(decoded->empty());
}

struct Fault {
    std::string text;
    std::string message;
};

// Lets gtest print a parameter as its quoted input text, with escapes, instead of raw struct
// bytes.
void PrintTo(const Fault& f, std::ostream* os) {
    *os << testing::PrintToString(f.text);
}

class Base64Fault : public testing::TestWithParam<Fault> {};

TEST_P(Base64Fault, IsRejectedWithItsOwnMessage) {
    auto decoded = kb::base64::decode(GetParam().text);
    ASSERT_FALSE(decoded.ok()) << "accepted " << GetParam().text;
    EXPECT_EQ(decoded.error(), GetParam().message);
}

// These strings must match decode's messages character for character, since the fault test
// compares with EXPECT_EQ.
const std::string kLength = "Invalid Base64: length is not a multiple of four";
const std::string kPadding = "Invalid Base64: invalid padding";
const std::string kBits = "Invalid Base64: non-zero trailing bits";
// The offset is the zero-based index into the whole text, so in "Zm9-" the '-' is reported at
// offset 3.
std::string symbolAt(int offset) {
    return "Invalid Base64: invalid symbol at offset " + std::to_string(offset);
}

// The cases also fix the order of checks: "Zm9vYmF\n" has length eight, so it passes the length
// check and fails on the symbol at 7, while in "Z=@A" the '=' at offset 1 comes before the '@' at
// offset 2, so padding is reported.
INSTANTIATE_TEST_SUITE_P(
    Table, Base64Fault,
    testing::Values(
        // Missing padding shows up as a length that is not a multiple of four.
        Fault{"Z", kLength}, Fault{"Zg", kLength}, Fault{"Zg=", kLength}, Fault{"Zm9vYg", kLength},
        Fault{"Zm9vYmE", kLength}, Fault{"Zm9vYmFy=", kLength},
        // Anything outside the standard alphabet, including the URL-safe symbols.
        Fault{"Zm9-", symbolAt(3)}, Fault{"_m9v", symbolAt(0)}, Fault{"Zm9vYm-y", symbolAt(6)},
        Fault{"Z@==", symbolAt(1)}, Fault{std::string("Zm\0v", 4), symbolAt(2)},
        Fault{"Zm9v\xC3\xA9YQ", symbolAt(4)},
        // White space and line breaks are not skipped.
        Fault{" Zm9vYmF", symbolAt(0)}, Fault{"Zm9\nYmFy", symbolAt(3)},
        Fault{"Zm9v\r\nYm", symbolAt(4)}, Fault{"Zm9vYmF\n", symbolAt(7)},
        Fault{"Zm9vY\tFyZm9vYmFy", symbolAt(5)}, Fault{"Zm9vYmFyZm9vYmFyZm9 YmFy", symbolAt(19)},
        Fault{"Zm9vYmFyZm9vYmFy\tm9vYmFy", symbolAt(16)},
        Fault{"Zm9vYmFy\tm9vYmFyZm9vYmFy", symbolAt(8)},
        // Padding only at the end, at most two, nothing after it.
        Fault{"Zg=A", kPadding}, Fault{"Z===", kPadding}, Fault{"====", kPadding},
        Fault{"=Zg=", kPadding}, Fault{"Zg==Zg==", kPadding}, Fault{"Zm=vYmFy", kPadding},
        Fault{"Zm9vYmFyZm9vY=Fy", kPadding}, Fault{"Zm9vYmFy=m9vYmFyZm9vYmFy", kPadding},
        // The first fault in text order is the one reported.
        Fault{"Z@=A", symbolAt(1)}, Fault{"Z=@A", kPadding},
        // Bits below the last whole byte must be zero.
        Fault{"QR==", kBits}, Fault{"Zh==", kBits}, Fault{"Zm9=", kBits}, Fault{"Zm9vYR==", kBits},
        Fault{"Zm9vYmF=", kBits}));

// In "QQ==" the twelve bits 010000 010000 yield the byte 01000001 = 0x41 with four zero bits left
// over; "QR==" in the fault table leaves 0001 and is refused.
TEST(Base64, AcceptsTheCanonicalFormOfTrailingBitsOnly) {
    const std::pair<const char*, Bytes> cases[] = {
        {"QQ==", {0x41}},       {"Zm8=", {'f', 'o'}}, {"AA==", {0x00}},
        {"//8=", {0xFF, 0xFF}}, {"/w==", {0xFF}},
    };
    for (const auto& [text, bytes] : cases) {
        auto decoded = kb::base64::decode(text);
        ASSERT_TRUE(decoded.ok()) << text << ": " << decoded.error();
        EXPECT_EQ(*decoded, bytes) << text;
    }
}

}  // namespace
