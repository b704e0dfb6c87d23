/*
 * Works out how an output's picture looks once the compositor's transform is applied: its turned
 * size, the monitor rectangle built from it, a stable order of outputs, and a pixel copy that
 * turns a captured buffer upright. The size and pixel functions read the transform the same way:
 * bit 0 marks a quarter turn, bits 0-1 count the quarters, and bit 2 is the mirror.
 */
#include "services/wayland/output_transform.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace kb::services::wayland {

namespace {

// Odd transforms (1, 3, 5, 7) turn by one or three quarters, so width and height trade places.
bool quarterTurn(std::int32_t transform) {
    return (transform & 1) != 0;
}

}  // namespace

// Example: a 1920 x 1080 mode with transform 1 or 7 gives 1080 x 1920; transforms 0, 2, 4 and 6
// keep 1920 x 1080.
PictureSize orientedSize(std::uint32_t width, std::uint32_t height, std::int32_t transform) {
    if (quarterTurn(transform)) return {height, width};
    return {width, height};
}

// A negative mode size is clamped to 0 before the unsigned cast, so it cannot wrap to a huge size.
MonitorArea monitorAreaOf(const OutputDescription& output) {
    const PictureSize size =
        orientedSize(std::uint32_t(std::max(0, output.modeWidth)),
                     std::uint32_t(std::max(0, output.modeHeight)), output.transform);
    return MonitorArea{output.x, output.y, size.width, size.height};
}

void orderOutputs(std::vector<OutputDescription>& outputs) {
    std::stable_sort(outputs.begin(), outputs.end(),
                     [](const OutputDescription& a, const OutputDescription& b) {
                         // Sorted by x first, so outputs at (0, 1080) and (1920, 0) come out in
                         // that order; the name orders outputs at the same position.
                         return std::tie(a.x, a.y, a.name) < std::tie(b.x, b.y, b.name);
                     });
}

void orientPixels(const std::uint8_t* buffer, std::uint32_t width, std::uint32_t height,
                  std::size_t stride, std::int32_t transform, bool yInvert, std::uint8_t* out) {
    const PictureSize size = orientedSize(width, height, transform);
    const auto sourceRow = [&](std::uint32_t y) {
        return buffer + std::size_t(yInvert ? height - 1 - y : y) * stride;
    };
    // With no turn and no mirror, whole rows are copied, and yInvert only chooses which source row
    // feeds each output row.
    if ((transform & 7) == 0) {
        for (std::uint32_t y = 0; y < height; ++y)
            std::memcpy(out + std::size_t(y) * width * 4, sourceRow(y), std::size_t(width) * 4);
        return;
    }
    const bool mirrored = (transform & 4) != 0;
    const int quarters = transform & 3;
    // Walks the output picture and fetches each pixel from the buffer, so `out` must hold
    // size.width x size.height x 4 bytes.
    for (std::uint32_t y = 0; y < size.height; ++y) {
        std::uint8_t* row = out + std::size_t(y) * size.width * 4;
        for (std::uint32_t shownX = 0; shownX < size.width; ++shownX) {
            // The point of the buffer that the compositor shows at (x, y): undo the
            // mirror, then the turn.
            const std::uint32_t x = mirrored ? size.width - 1 - shownX : shownX;
            std::uint32_t sx = 0;
            std::uint32_t sy = 0;
            switch (quarters) {
                case 0:
                    sx = x;
                    sy = y;
                    break;
                // Example: a 1920 x 1080 buffer with transform 1 gives a 1080 x 1920 picture whose
                // top-left pixel comes from buffer column 0, row 1079.
                case 1:
                    sx = y;
                    sy = height - 1 - x;
                    break;
                case 2:
                    sx = width - 1 - x;
                    sy = height - 1 - y;
                    break;
                default:
                    sx = width - 1 - y;
                    sy = x;
                    break;
            }
            std::memcpy(row + std::size_t(shownX) * 4, sourceRow(sy) + std::size_t(sx) * 4, 4);
        }
    }
}

}  // namespace kb::services::wayland
