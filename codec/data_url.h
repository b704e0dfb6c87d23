#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codec/image.h"
#include "codec/result.h"

namespace kb::data_url {

inline constexpr std::string_view kPngPrefix = "data:image/png;base64,";

// "data:image/png;base64," followed by the Base64 of the bytes.
std::string encodePng(std::span<const std::uint8_t> pngBytes);

// The PNG data URL of a picture: encoded with the PNG encoder's defaults, then Base64.
// Fails with the encoder's message.
Result<std::string> encodeImage(const ImageView& image);

// Everything after the first comma, decoded as strict Base64. What stands before the
// comma is not examined. Without a comma: "Invalid image data".
Result<std::vector<std::uint8_t>> decode(std::string_view dataUrl);

}  // namespace kb::data_url
