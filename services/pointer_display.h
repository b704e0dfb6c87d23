#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "codec/result.h"
#include "services/displays.h"

namespace kb::services {

// A point of the desktop, in the coordinates of the display source's monitors.
struct DesktopPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const DesktopPoint&) const = default;
};

// Where the user is working when a capture is asked for: the pointer on X11, the focused
// output or the pointer as the compositor reports it on Wayland. One back-end per
// platform, plus a fake for tests.
class PointerLocator {
  public:
    virtual ~PointerLocator() = default;
    // None when the system does not say.
    virtual Result<std::optional<DesktopPoint>> locate() = 0;
};

// The platform's own locator (the X11 pointer on Linux, the cursor on Windows).
std::unique_ptr<PointerLocator> makePlatformPointerLocator();

// The position in the list of the monitor that holds the point. A monitor whose top-left
// corner is the point comes first: Wayland outputs are placed by their logical size but
// measured in physical pixels, so a scaled output's area reaches into its neighbour.
std::optional<std::size_t> monitorAt(const std::vector<MonitorArea>& monitors, DesktopPoint point);

// The index (as list_displays counts) of the display under the pointer; none when the
// locator does not know or the point lies on no display.
Result<std::optional<std::uint64_t>> pointerDisplay(DisplaySource& displays,
                                                    PointerLocator& pointer);

}  // namespace kb::services
