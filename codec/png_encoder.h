#pragma once

#include <cstdint>
#include <vector>

#include "codec/image.h"
#include "codec/result.h"

namespace kb::png {

struct EncodeOptions {
    // Stripes of rows are deflated on this many threads and joined into one zlib
    // stream; 0 picks the number of hardware threads.
    unsigned threads = 0;
};

// Encodes 8-bit RGBA (colour type 6) into PNG bytes in memory. Lossless for every
// input format: any decoder gives back exactly the pixels (BGRX gets alpha 255).
Result<std::vector<std::uint8_t>> encodeRgba(const ImageView& image, EncodeOptions options = {});

// Whether encodeRgba would take the image; fails with the message it would give.
Status checkEncodable(const ImageView& image);

}  // namespace kb::png
