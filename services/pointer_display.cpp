/*
 * Finds the monitor under the pointer. pointerDisplay asks the locator for a point, enumerates the
 * displays only when a point exists, and lets monitorAt choose an index: first a monitor whose
 * top-left corner equals the point, then one whose area contains it.
 */
#include "services/pointer_display.h"

namespace kb::services {

namespace {
bool contains(const MonitorArea& m, DesktopPoint p) {
    // The sums are widened to 64 bits so x + width cannot overflow. The right and bottom edges are
    // exclusive, so a point on a shared edge belongs to the monitor to its right or below.
    return std::int64_t(p.x) >= m.x && std::int64_t(p.y) >= m.y &&
           std::int64_t(p.x) < std::int64_t(m.x) + m.width &&
           std::int64_t(p.y) < std::int64_t(m.y) + m.height;
}
}  // namespace

std::optional<std::size_t> monitorAt(const std::vector<MonitorArea>& monitors, DesktopPoint point) {
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        if (monitors[i].x == point.x && monitors[i].y == point.y && monitors[i].width > 0 &&
            monitors[i].height > 0)
            return i;
    }
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        if (contains(monitors[i], point)) return i;
    }
    return std::nullopt;
}

Result<std::optional<std::uint64_t>> pointerDisplay(DisplaySource& displays,
                                                    PointerLocator& pointer) {
    auto where = pointer.locate();
    if (!where) return fail(where.error());
    // An empty answer from the locator is not an error, and the displays are then never
    // enumerated.
    if (!*where) return std::optional<std::uint64_t>();
    auto monitors = displays.enumerate();
    if (!monitors) return fail(monitors.error());
    const auto index = monitorAt(*monitors, **where);
    if (!index) return std::optional<std::uint64_t>();
    return std::optional<std::uint64_t>(*index);
}

}  // namespace kb::services
