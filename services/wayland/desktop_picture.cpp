/*
 * Maps one output's logical rectangle onto a picture of the whole desktop. It takes the bounding
 * box of all outputs that have a logical size, derives the picture's scale from it, and returns
 * the output's cut in picture pixels along with the physical size from monitorAreaOf.
 */
#include "services/wayland/desktop_picture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace kb::services::wayland {

namespace {

std::string sizeText(std::int64_t width, std::int64_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

Result<OutputCut> cutOutput(const std::vector<OutputDescription>& outputs,
                            const OutputDescription& output, std::uint32_t pictureWidth,
                            std::uint32_t pictureHeight) {
    std::int64_t left = std::numeric_limits<std::int64_t>::max();
    std::int64_t top = left;
    std::int64_t right = std::numeric_limits<std::int64_t>::min();
    std::int64_t bottom = right;
    for (const OutputDescription& o : outputs) {
        if (o.logicalWidth <= 0 || o.logicalHeight <= 0) continue;
        left = std::min<std::int64_t>(left, o.x);
        top = std::min<std::int64_t>(top, o.y);
        right = std::max<std::int64_t>(right, std::int64_t(o.x) + o.logicalWidth);
        bottom = std::max<std::int64_t>(bottom, std::int64_t(o.y) + o.logicalHeight);
    }
    // If no output had a size, left stays at max and right at min, so this test also catches an
    // empty list.
    if (left >= right || top >= bottom || output.logicalWidth <= 0 || output.logicalHeight <= 0)
        return fail("the compositor gave the outputs no logical size");
    if (pictureWidth == 0 || pictureHeight == 0) return fail("the desktop picture is empty");

    // Two 1920x1080 outputs side by side and a 7680x2160 picture give 7680/3840 = 2 and 2160/1080
    // = 2.
    const double scaleX = double(pictureWidth) / double(right - left);
    const double scaleY = double(pictureHeight) / double(bottom - top);
    // One scale for the whole picture; a picture that is not the layout's shape shows
    // a layout that changed in between.
    if (std::abs(scaleX - scaleY) > 0.01 * std::max(scaleX, scaleY)) {
        return fail("the desktop picture (" + sizeText(pictureWidth, pictureHeight) +
                    ") does not fit the layout of the outputs (" +
                    sizeText(right - left, bottom - top) + ")");
    }
    // Logical coordinates are rounded to the nearest picture pixel. At scale 2, a second output's
    // x of 1920 becomes 3840.
    const auto at = [](std::int64_t logical, double scale) {
        return std::int64_t(std::llround(double(logical) * scale));
    };
    const std::int64_t x0 = at(output.x - left, scaleX);
    const std::int64_t y0 = at(output.y - top, scaleY);
    // The far edges are clamped to the picture, so rounding cannot reach past its last pixel.
    const std::int64_t x1 = std::min<std::int64_t>(
        at(std::int64_t(output.x) + output.logicalWidth - left, scaleX), pictureWidth);
    const std::int64_t y1 = std::min<std::int64_t>(
        at(std::int64_t(output.y) + output.logicalHeight - top, scaleY), pictureHeight);
    // x0 or y0 is negative only when the output lies outside the outputs' bounding box. An empty
    // range means it starts at or past the picture's edge.
    if (x0 < 0 || y0 < 0 || x1 <= x0 || y1 <= y0)
        return fail("the output lies outside the desktop picture");

    const MonitorArea physical = monitorAreaOf(output);
    OutputCut cut;
    cut.x = std::int32_t(x0);
    cut.y = std::int32_t(y0);
    cut.width = std::int32_t(x1 - x0);
    cut.height = std::int32_t(y1 - y0);
    // The physical size comes from monitorAreaOf, apart from the cut's size, which follows the
    // picture's scale.
    cut.physicalWidth = physical.width;
    cut.physicalHeight = physical.height;
    return cut;
}

}  // namespace kb::services::wayland
