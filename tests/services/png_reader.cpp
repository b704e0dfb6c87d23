/*
 * Decodes a PNG held in memory through libpng's simplified API into packed 8-bit RGBA rows,
 * returning nothing when the header or the pixel data cannot be read.
 */
#include "png_reader.h"

#include <png.h>

namespace kb::test {

std::optional<DecodedPng> decodePng(std::span<const std::uint8_t> bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
    image.format = PNG_FORMAT_RGBA;
    DecodedPng out;
    out.width = image.width;
    out.height = image.height;
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

}  // namespace kb::test
