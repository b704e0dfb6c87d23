#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kb::test {

struct DecodedPng {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // rows of width * 4 bytes
};

// Decodes with libpng, independently of our own encoder; nothing when libpng refuses.
std::optional<DecodedPng> decodePng(std::span<const std::uint8_t> bytes);

}  // namespace kb::test
