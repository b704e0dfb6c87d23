#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codec/result.h"

namespace kb::data_url {

inline constexpr std::string_view kPngPrefix = "data:image/png;base64,";

// "data:image/png;base64," followed by the Base64 of the bytes.
std::string encodePng(std::span<const std::uint8_t> pngBytes);

// Everything after the first comma, decoded as strict Base64. What stands before the
// comma is not examined. Without a comma: "Invalid image data".
Result<std::vector<std::uint8_t>> decode(std::string_view dataUrl);

}  // namespace kb::data_url
