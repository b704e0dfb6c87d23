#include "codec/data_url.h"

#include <gtest/gtest.h>

#include "codec/base64.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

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

TEST(DataUrl, TextWithoutACommaIsNotImageData) {
    for (const char* url : {"", "Zm9v", "data:image/png;base64", "data:image/png;base64;Zm9v"}) {
        auto decoded = kb::data_url::decode(url);
        ASSERT_FALSE(decoded.ok()) << url;
        EXPECT_EQ(decoded.error(), "Invalid image data") << url;
    }
}

TEST(DataUrl, TheFirstCommaStartsThePayload) {
    // Split at the last comma this payload would be "Zg==" and decode fine.
    auto decoded = kb::data_url::decode("data:,Zm9v,Zg==");
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error(), "Invalid Base64: length is not a multiple of four");

    auto symbol = kb::data_url::decode("p,Zm9v,Zg=");
    ASSERT_FALSE(symbol.ok());
    EXPECT_EQ(symbol.error(), "Invalid Base64: invalid symbol at offset 4");
}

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

TEST(DataUrl, DecodedBytesAreNotRequiredToBeAPng) {
    auto decoded = kb::data_url::decode("data:image/png;base64,aGVsbG8=");
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(*decoded, bytesOf("hello"));
}

}  // namespace
