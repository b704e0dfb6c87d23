#pragma once

#include <cstdint>
#include <vector>

#include "codec/result.h"
#include "services/wayland/output_transform.h"

namespace kb::services::wayland {

// Where one output lies in a picture of the whole desktop (the desktop portal's), and
// the size it must be brought to: the output's physical pixels.
struct OutputCut {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t physicalWidth = 0;
    std::uint32_t physicalHeight = 0;
    // The region already has the physical size: its pixels are copied as they are.
    bool exact() const {
        return std::uint32_t(width) == physicalWidth && std::uint32_t(height) == physicalHeight;
    }
    bool operator==(const OutputCut&) const = default;
};

// A desktop picture covers the bounding box of the outputs' logical rectangles, at one
// scale for the whole picture (the largest output scale on wlroots and GNOME, 1 where
// the layout is in physical pixels). Fails when the picture's shape does not fit the
// layout (an output plugged in or out between listing and picture).
Result<OutputCut> cutOutput(const std::vector<OutputDescription>& outputs,
                            const OutputDescription& output, std::uint32_t pictureWidth,
                            std::uint32_t pictureHeight);

}  // namespace kb::services::wayland
