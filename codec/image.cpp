#include "codec/image.h"

#include <cstring>

namespace kb {

void makeOpaque(CapturedFrame& frame) {
    const ImageView& image = frame.image;
    if (image.format != PixelFormat::Bgrx8 || frame.empty()) return;
    // The frame is its holder's own (see CapturedFrame); only the view is const.
    auto* rows = const_cast<std::uint8_t*>(image.data);
    // The fourth byte as a word, whatever the machine's byte order.
    static constexpr std::uint8_t kFourthByte[4] = {0, 0, 0, 0xFF};
    std::uint32_t mask;
    std::memcpy(&mask, kFourthByte, 4);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        std::uint8_t* row = rows + y * image.stride;
        // Whole words, so that the compiler turns the loop into wide ORs.
        for (std::uint32_t x = 0; x < image.width; ++x) {
            std::uint32_t pixel;
            std::memcpy(&pixel, row + std::size_t{x} * 4, 4);
            pixel |= mask;
            std::memcpy(row + std::size_t{x} * 4, &pixel, 4);
        }
    }
}

}  // namespace kb
