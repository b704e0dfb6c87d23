#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "services/displays.h"

namespace kb::services::wayland {

// An output as the compositor describes it, before we turn it into a monitor.
struct OutputDescription {
    std::string name;
    // Where the output sits in the compositor's logical layout (xdg-output), and its size
    // there; a size of 0 means the compositor did not say.
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t logicalWidth = 0;
    std::int32_t logicalHeight = 0;
    // The current mode in physical pixels, before the output's transform.
    std::int32_t modeWidth = 0;
    std::int32_t modeHeight = 0;
    // wl_output.transform: 0-3 turn by that many quarters anticlockwise, 4-7 do the same
    // after mirroring left to right.
    std::int32_t transform = 0;
};

// The monitor the user sees: logical position, physical size the right way up.
MonitorArea monitorAreaOf(const OutputDescription& output);

// Outputs in a stable order, left to right and then top to bottom, the name settling a
// tie: the compositor's own order changes with every hot-plug and restart.
void orderOutputs(std::vector<OutputDescription>& outputs);

// Size of the picture the user sees from a buffer of `width` x `height`.
struct PictureSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PictureSize&) const = default;
};
PictureSize orientedSize(std::uint32_t width, std::uint32_t height, std::int32_t transform);

// Turns a buffer of 4-byte pixels in the output's own orientation (rows from the bottom
// when `yInvert`) into the picture the user sees, rows from the top, into `out`
// (orientedSize x 4 bytes, tightly packed). The pixels are moved, not changed.
void orientPixels(const std::uint8_t* buffer, std::uint32_t width, std::uint32_t height,
                  std::size_t stride, std::int32_t transform, bool yInvert, std::uint8_t* out);

}  // namespace kb::services::wayland
