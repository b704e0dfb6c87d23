#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codec/result.h"

namespace kb::base64 {

// Standard alphabet (RFC 4648 section 4), "=" padding, one line.
std::string encode(std::span<const std::uint8_t> bytes);
void encodeAppend(std::string& out, std::span<const std::uint8_t> bytes);

// Strict decoding: standard alphabet only, length a multiple of four, canonical
// padding, no white space or line breaks, leftover bits of the last symbol zero.
// Each fault has its own message.
Result<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace kb::base64
