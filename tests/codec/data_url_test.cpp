/*
 * Checks the data URL codec: encodePng is exactly kPngPrefix followed by the base64 text, and
 * decode splits at the first comma, ignores whatever stands before it and decodes the rest
 * strictly, passing base64's messages through unchanged. Text with no comma fails as "Invalid
 * image data". encodeImage is checked to equal png::encodeRgba followed by encodePng, and on
 * failure to carry the same message as the encoder and as png::checkEncodable.
 */
#include "codec/data_url.h"

#include <gtest/gtest.h>

#include "codec/base64.h"
#include "codec/png_encoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// The payloads include the empty case and a 1000-byte run, and each one must also decode back to
// the same bytes.
TEST(DataUrl, EncodingIsThePngPrefixFollowedByBase64) {
    const Bytes payloads[] = {{}, {0x89}, bytesOf("\x89PNG\r\n\x1a\n"), Bytes(1000, 0xAB)};
    for (const Bytes& png : payloads) {
        const std::string url = kb::data_url::encodePng(png);
        EXPECT_EQ(url, std::string(kb::data_url::kPngPrefix) + kb::base64::encode(png));
        auto back = kb::data_url::decode(url);
        ASSERT_TRUE(back.ok()) << back.error();
        EXPECT_EQ(*back, png);
    }
}

// No prefix is checked, so even "not a url at all," is accepted, and a lone comma gives an empty
// byte vector.
TEST(DataUrl, WhateverStandsBeforeTheCommaIsAccepted) {
    const std::pair<const char*, Bytes> cases[] = {
        {"data:image/png;base64,Zm9v", bytesOf("foo")},
        {",Zm9v", bytesOf("foo")},
        {"text/plain;base64,Zm9vYg==", bytesOf("foob")},
        {"data:image/jpeg;base64,AA==", {0x00}},
        {"not a url at all,Zm8=", bytesOf("fo")},
        {",", {}},
        {"data:image/png;base64,", {}},
    };
    for (const auto& [url, bytes] : cases) {
        auto decoded = kb::data_url::decode(url);
        ASSERT_TRUE(decoded.ok()) << url << ": " << decoded.error();
        EXPECT_EQ(*decoded, bytes) << url;
    }
}

// The last case uses a semicolon where the comma belongs, so no split point is found.
TEST(DataUrl, TextWithoutACommaIsNotImageData) {
    for (const char* url : {"", "Zm9v", "data:image/png;base64", "data:image/png;base64;Zm9v"}) {
        auto decoded = kb::data_url::decode(url);
        ASSERT_FALSE(decoded.ok()) << url;
        EXPECT_EQ(decoded.error(), "Invalid image data") << url;
    }
}

// After the first comma the payload is "Zm9v,Zg==", nine characters, so the length check fails
// before any symbol is looked at.
TEST(DataUrl, TheFirstCommaStartsThePayload) {
    // Split at the last comma this payload would be "Zg==" and decode fine.
    auto decoded = kb::data_url::decode("data:,Zm9v,Zg==");
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error(), "Invalid Base64: length is not a multiple of four");

    // Here the payload "Zm9v,Zg=" has length eight and fails on the comma at offset 4, showing
    // offsets count from the start of the payload, not of the URL.
    auto symbol = kb::data_url::decode("p,Zm9v,Zg=");
    ASSERT_FALSE(symbol.ok());
    EXPECT_EQ(symbol.error(), "Invalid Base64: invalid symbol at offset 4");
}

// The trailing newline makes the payload five characters long, so it is the length check, not the
// symbol check, that fires.
TEST(DataUrl, PayloadIsDecodedStrictly) {
    const std::pair<const char*, const char*> cases[] = {
        {"data:image/png;base64,Zm9v\n", "Invalid Base64: length is not a multiple of four"},
        {"data:image/png;base64,Zm9-", "Invalid Base64: invalid symbol at offset 3"},
        {"data:image/png;base64,Zg=A", "Invalid Base64: invalid padding"},
        {"data:image/png;base64,QR==", "Invalid Base64: non-zero trailing bits"},
    };
    for (const auto& [url, message] : cases) {
        auto decoded = kb::data_url::decode(url);
        ASSERT_FALSE(decoded.ok()) << url;
        EXPECT_EQ(decoded.error(), message) << url;
    }
}

// decode returns whatever bytes the base64 text holds and does not look for a PNG signature.
TEST(DataUrl, DecodedBytesAreNotRequiredToBeAPng) {
    auto decoded = kb::data_url::decode("data:image/png;base64,aGVsbG8=");
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(*decoded, bytesOf("hello"));
}

TEST(DataUrlOfImage, IsExactlyThePngPrefixAndBase64OfTheEncodersDefaultPng) {
    // 3 x 2 with row padding, in every pixel format the encoder takes.
    const kb::PixelFormat formats[] = {kb::PixelFormat::Rgba8, kb::PixelFormat::Bgra8,
                                       kb::PixelFormat::Bgrx8};
    // Height 2 times stride 16: each row holds 12 bytes of pixels and 4 bytes of padding; i * 37 +
    // 5 wraps modulo 256.
    Bytes pixels(2 * 16);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t(i * 37 + 5);
    for (const kb::PixelFormat format : formats) {
        const kb::ImageView image{pixels.data(), 3, 2, 16, format};
        auto url = kb::data_url::encodeImage(image);
        ASSERT_TRUE(url.ok()) << url.error();
        auto png = kb::png::encodeRgba(image);
        ASSERT_TRUE(png.ok()) << png.error();
        EXPECT_EQ(*url, kb::data_url::encodePng(*png));
    }
}

TEST(DataUrlOfImage, FailsWithTheEncodersMessage) {
    // The cases are a zero width, a null pixel pointer, and a two-pixel row given a stride of
    // four; each must fail the same way in all three functions.
    const std::uint8_t pixel[4] = {};
    const kb::ImageView cases[] = {
        {pixel, 0, 1, 4, kb::PixelFormat::Rgba8},
        {nullptr, 1, 1, 4, kb::PixelFormat::Rgba8},
        {pixel, 2, 1, 4, kb::PixelFormat::Rgba8},
    };
    for (const kb::ImageView& image : cases) {
        auto url = kb::data_url::encodeImage(image);
        ASSERT_FALSE(url.ok());
        auto png = kb::png::encodeRgba(image);
        ASSERT_FALSE(png.ok());
        EXPECT_EQ(url.error(), png.error());
        EXPECT_EQ(kb::png::checkEncodable(image).error(), png.error());
    }
}

}  // namespace
