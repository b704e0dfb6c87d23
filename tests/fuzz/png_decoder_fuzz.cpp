#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "codec/png_decoder.h"
#include "fuzz_check.h"

namespace {

// Keeps each run small: larger pictures only repeat the same row code.
constexpr std::uint64_t kMaxBytes = std::uint64_t{256} << 10;
// Rows are written with a gap after them, as into a padded image.
constexpr std::size_t kRowGap = 8;

}  // namespace

// The decoder refuses or decodes without reading or writing outside its buffers, and
// both pixel orders carry the same pixels.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> png(data, size);
    auto header = kb::png::readRgbaHeader(png);
    if (!header) return 0;
    const std::uint64_t rowBytes = std::uint64_t{header->width} * 4;
    if (rowBytes * header->height > kMaxBytes) return 0;
    const std::size_t stride = std::size_t(rowBytes) + kRowGap;
    std::vector<std::uint8_t> rgba(stride * header->height, 0xAB);
    std::vector<std::uint8_t> bgra(stride * header->height, 0xAB);
    const kb::Status asRgba =
        kb::png::decodeRgbaInto(png, rgba.data(), stride, kb::PixelFormat::Rgba8);
    const kb::Status asBgra =
        kb::png::decodeRgbaInto(png, bgra.data(), stride, kb::PixelFormat::Bgra8);
    KB_FUZZ_CHECK(asRgba.ok() == asBgra.ok());
    if (!asRgba) return 0;
    for (std::size_t row = 0; row < header->height; ++row) {
        const std::uint8_t* a = rgba.data() + row * stride;
        const std::uint8_t* b = bgra.data() + row * stride;
        for (std::size_t i = 0; i < rowBytes; i += 4) {
            KB_FUZZ_CHECK(a[i] == b[i + 2] && a[i + 1] == b[i + 1] && a[i + 2] == b[i] &&
                          a[i + 3] == b[i + 3]);
        }
        for (std::size_t i = rowBytes; i < stride; ++i) KB_FUZZ_CHECK(a[i] == 0xAB);
    }
    return 0;
}
