/*
 * Pure rules for the loupe: when it is wanted, which captured pixel the pointer is over, where the
 * loupe goes and how a colour is written.
 */
#include "views/capture/magnifier_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kb::views::capture {

bool loupeShown(const EditorState& s) {
    if (!s.session.overlayActive || !s.session.imageLoaded || s.session.busy) return false;
    if (s.textEditor) return false;
    if (s.drag) {
        if (std::holds_alternative<SelectionResize>(*s.drag)) return true;
        // A SelectionResize drag shows it with any tool; drawing shows it only while the tool is
        // Crop.
        return std::holds_alternative<DrawGesture>(*s.drag) && s.tools.tool == Tool::Crop;
    }
    return s.tools.tool == Tool::Crop && !isValidSelection(s.selection);
}

std::optional<PixelPoint> physicalPixel(Point stage, Size stageSize, int imageWidth,
                                        int imageHeight) {
    if (!(stageSize.width > 0) || !(stageSize.height > 0) || imageWidth <= 0 || imageHeight <= 0)
        return std::nullopt;
    // Example: x 640.7 on a 1280-wide stage over a 2560-wide image gives pixel 1281.
    const double x = std::floor(stage.x * imageWidth / stageSize.width);
    const double y = std::floor(stage.y * imageHeight / stageSize.height);
    // The negated test also turns away a NaN coordinate.
    if (!(x >= 0 && y >= 0)) return std::nullopt;
    // The stage's right and bottom edges belong to the last pixel.
    return PixelPoint{std::min(int(x), imageWidth - 1), std::min(int(y), imageHeight - 1)};
}

Point loupePosition(Point pointer, Size loupe, Size window) {
    double x = pointer.x + kLoupeGap;
    double y = pointer.y + kLoupeGap;
    // With a 124-wide loupe, pointer x 1800 and a 1920-wide window, 1820 + 124 overflows, so the
    // loupe goes to 1800 - 20 - 124 = 1656.
    if (x + loupe.width > window.width) x = pointer.x - kLoupeGap - loupe.width;
    if (y + loupe.height > window.height) y = pointer.y - kLoupeGap - loupe.height;
    // A window too small for either side keeps the loupe inside from its top-left.
    x = std::clamp(x, 0.0, std::max(0.0, window.width - loupe.width));
    y = std::clamp(y, 0.0, std::max(0.0, window.height - loupe.height));
    return {x, y};
}

std::string hexColor(Rgb8 c) {
    // Seven characters and the terminating zero fill the buffer exactly.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

}  // namespace kb::views::capture
