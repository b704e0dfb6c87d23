#pragma once

#include <cstddef>
#include <cstdint>

namespace kb {

// Pixel layouts the encoder reads directly, so a capture never needs a separate
// conversion pass: X servers hand out BGRX, the views hand out RGBA.
enum class PixelFormat {
    Rgba8,  // bytes R, G, B, A
    Bgrx8,  // bytes B, G, R, unused (alpha written as 255)
    Bgra8,  // bytes B, G, R, A
};

// A borrowed view of 8-bit-per-channel pixels, rows top to bottom.
struct ImageView {
    const std::uint8_t* data = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t stride = 0;  // bytes from one row to the next
    PixelFormat format = PixelFormat::Rgba8;
};

}  // namespace kb
