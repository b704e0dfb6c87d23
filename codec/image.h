#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kb {

// Pixel layouts the encoder reads directly, so a capture never needs a separate
// conversion pass: X servers hand out BGRX, the views hand out RGBA.
enum class PixelFormat {
    Rgba8,  // bytes R, G, B, A
    Bgrx8,  // bytes B, G, R, unused (alpha written as 255)
    Bgra8,  // bytes B, G, R, A
};

// Every PixelFormat keeps a pixel in four bytes.
inline constexpr std::size_t kBytesPerPixel = 4;

// A borrowed view of 8-bit-per-channel pixels, rows top to bottom.
struct ImageView {
    const std::uint8_t* data = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t stride = 0;  // bytes from one row to the next
    PixelFormat format = PixelFormat::Rgba8;
};

// Captured pixels with shared ownership: `storage` keeps the memory behind `image` alive
// (a shared-memory segment, a heap buffer, a decoded picture...), so copies of a frame
// are cheap and share the pixels. A frame is handed out to one holder, whose own the
// pixels then are: nothing else reads or writes them while a copy is alive.
struct CapturedFrame {
    ImageView image;
    std::shared_ptr<const void> storage;

    bool empty() const { return !image.data || image.width == 0 || image.height == 0; }
};

// Writes 255 into the unused fourth byte of a BGRX frame, in place: readers that take
// that byte for alpha (Qt's RGB32 among them) then see an opaque picture. The colours
// are not touched, the frame stays BGRX; other formats are left as they are.
void makeOpaque(CapturedFrame& frame);

}  // namespace kb
