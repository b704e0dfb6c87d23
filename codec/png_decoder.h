#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/image.h"
#include "codec/result.h"

namespace kb::png {

struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// A fast path for the PNGs this program writes itself: 8-bit RGBA, not interlaced.
// Anything else is refused with a message, and the caller uses a general decoder.
Result<Header> readRgbaHeader(std::span<const std::uint8_t> png);

// Decodes into memory the caller owns: `height` rows of `stride` bytes, each pixel in
// `format` (Rgba8 or Bgra8). Chunk checksums are not checked; the zlib stream's is.
Status decodeRgbaInto(std::span<const std::uint8_t> png, std::uint8_t* out, std::size_t stride,
                      PixelFormat format);

}  // namespace kb::png
