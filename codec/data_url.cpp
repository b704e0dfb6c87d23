/*
 * Wraps PNG bytes as a Base64 data URL and unwraps one back to bytes through the Base64 codec;
 * encodeImage runs the PNG encoder first and passes its error on.
 */
#include "codec/data_url.h"

#include "codec/base64.h"
#include "codec/png_encoder.h"

namespace kb::data_url {

std::string encodePng(std::span<const std::uint8_t> pngBytes) {
    std::string out;
    // This equals encodeAppend's own reserve, so appending needs no reallocation.
    out.reserve(kPngPrefix.size() + (pngBytes.size() + 2) / 3 * 4);
    out.append(kPngPrefix);
    base64::encodeAppend(out, pngBytes);
    return out;
}

Result<std::string> encodeImage(const ImageView& image) {
    auto png = png::encodeRgba(image);
    if (!png) return std::move(png).takeError();
    return encodePng(*png);
}

Result<std::vector<std::uint8_t>> decode(std::string_view dataUrl) {
    const std::size_t comma = dataUrl.find(',');
    if (comma == std::string_view::npos) return fail("Invalid image data");
    return base64::decode(dataUrl.substr(comma + 1));
}

}  // namespace kb::data_url
