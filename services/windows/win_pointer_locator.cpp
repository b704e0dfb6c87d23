#include <windows.h>

#include "services/pointer_display.h"

namespace kb::services {

namespace {

// The cursor in virtual-screen coordinates, which are the monitors' own: the process is
// per-monitor DPI aware, so both are physical pixels.
class WinPointerLocator final : public PointerLocator {
  public:
    Result<std::optional<DesktopPoint>> locate() override {
        POINT at{};
        if (!GetCursorPos(&at)) return std::optional<DesktopPoint>();
        return std::optional<DesktopPoint>(DesktopPoint{std::int32_t(at.x), std::int32_t(at.y)});
    }
};

}  // namespace

std::unique_ptr<PointerLocator> makePlatformPointerLocator() {
    return std::make_unique<WinPointerLocator>();
}

}  // namespace kb::services
