/*
 * Pure geometry for the capture selection in stage pixels: handle positions, resizing by a handle,
 * pinning the pointer to the stage, keyboard nudges, and the size label's text and place.
 * resizeByHandle works through the handle's name, moving each edge whose letter the name holds,
 * and then normalises the result through spanRect.
 */
#include "views/capture/geometry.h"

#include <algorithm>
#include <cmath>

namespace kb::views::capture {

namespace {
// A selection is valid only above 6 stage pixels on each side; keyboard resizes stop at 4.
constexpr double kValidSide = 6;
constexpr double kMinNudgedSide = 4;

// Unlike std::clamp, tolerates hi < lo by letting the lower bound win.
double clampTo(double v, double lo, double hi) {
    return std::max(lo, std::min(v, hi));
}

int roundedAtLeastOne(double v) {
    return std::max(1, int(std::lround(v)));
}
}  // namespace

std::string_view handleName(Handle handle) {
    switch (handle) {
        case Handle::NW:
            return "nw";
        case Handle::N:
            return "n";
        case Handle::NE:
            return "ne";
        case Handle::E:
            return "e";
        case Handle::SE:
            return "se";
        case Handle::S:
            return "s";
        case Handle::SW:
            return "sw";
        case Handle::W:
            return "w";
    }
    return "";
}

Point handlePoint(const Rect& r, Handle handle) {
    const double left = r.x, right = r.x + r.width, midX = r.x + r.width / 2;
    const double top = r.y, bottom = r.y + r.height, midY = r.y + r.height / 2;
    switch (handle) {
        case Handle::NW:
            return {left, top};
        case Handle::N:
            return {midX, top};
        case Handle::NE:
            return {right, top};
        case Handle::E:
            return {right, midY};
        case Handle::SE:
            return {right, bottom};
        case Handle::S:
            return {midX, bottom};
        case Handle::SW:
            return {left, bottom};
        case Handle::W:
            return {left, midY};
    }
    return {};
}

bool isValidSelection(const Rect& rect) {
    return rect.width > kValidSide && rect.height > kValidSide;
}
bool isValidSelection(const std::optional<Rect>& rect) {
    return rect && isValidSelection(*rect);
}

Rect spanRect(Point a, Point b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x), std::abs(a.y - b.y)};
}

Rect resizeByHandle(const Rect& initial, Handle handle, Point pointer) {
    const std::string_view name = handleName(handle);
    double left = initial.x, top = initial.y;
    double right = initial.x + initial.width, bottom = initial.y + initial.height;
    // Example: dragging SE of (10,10,20,20) to pointer (5,40) sets right to 5 and bottom to 40,
    // which spanRect turns into (5,10,5,30).
    if (name.find('w') != std::string_view::npos) left = pointer.x;
    if (name.find('e') != std::string_view::npos) right = pointer.x;
    if (name.find('n') != std::string_view::npos) top = pointer.y;
    if (name.find('s') != std::string_view::npos) bottom = pointer.y;
    return spanRect({left, top}, {right, bottom});
}

Point stagePoint(Point client, const Rect& stage) {
    return {clampTo(client.x - stage.x, 0, stage.width),
            clampTo(client.y - stage.y, 0, stage.height)};
}

std::optional<Rect> nudgeSelection(const std::optional<Rect>& selection, NudgeKeys keys,
                                   Size stage) {
    if (!selection) return selection;
    const double step = keys.control ? 10 : 1;
    double dx = 0, dy = 0;
    switch (keys.key) {
        case ArrowKey::Up:
            dy = -step;
            break;
        case ArrowKey::Down:
            dy = step;
            break;
        case ArrowKey::Left:
            dx = -step;
            break;
        case ArrowKey::Right:
            dx = step;
            break;
    }
    Rect r = *selection;
    // Shift keeps the top-left corner and changes the size, between 4 and the room left to the
    // stage's right or bottom edge; when less than 4 is left, 4 wins.
    if (keys.shift) {
        r.width =
            clampTo(r.width + dx, kMinNudgedSide, std::max(kMinNudgedSide, stage.width - r.x));
        r.height =
            clampTo(r.height + dy, kMinNudgedSide, std::max(kMinNudgedSide, stage.height - r.y));
    } else {
        // A move keeps the whole selection on the stage: with stage width 100, x 88 and width 10,
        // Ctrl+Right gives 98, which is pinned back to 90.
        r.x = clampTo(r.x + dx, 0, std::max(0.0, stage.width - r.width));
        r.y = clampTo(r.y + dy, 0, std::max(0.0, stage.height - r.height));
    }
    return r;
}

std::string sizeLabelText(const Rect& selection, const std::optional<Size>& naturalSize,
                          Size stage) {
    int w, h;
    if (naturalSize) {
        // Scales into image pixels: 640 stage pixels on a 1280-wide stage over a 2560-wide image
        // reads 1280; a stage side below 1 is divided as 1.
        w = roundedAtLeastOne(selection.width * naturalSize->width / std::max(1.0, stage.width));
        h = roundedAtLeastOne(selection.height * naturalSize->height / std::max(1.0, stage.height));
    } else {
        w = roundedAtLeastOne(selection.width);
        h = roundedAtLeastOne(selection.height);
    }
    return std::to_string(w) + "x" + std::to_string(h);
}

Point sizeLabelPosition(const Rect& selection, double windowWidth) {
    // 28 pixels above the selection, but never within 8 of the window's left or top edge, and at
    // most 100 from its right edge.
    return {clampTo(selection.x, 8, std::max(8.0, windowWidth - 100)),
            std::max(8.0, selection.y - 28)};
}

}  // namespace kb::views::capture
