#pragma once

#include <functional>
#include <optional>

#include "services/displays.h"
#include "shell/qt_window_control.h"

namespace kb::shell {

// The capture overlay on a Wayland desktop, where a window cannot place itself: it is
// put full screen on the output whose picture it shows, chosen by its screen before the
// window is mapped. The compositor maps it with its first painted frame.
class WaylandOverlayControl final : public QtWindowControl {
  public:
    // The monitor of the latest capture (logical position, as the display source gives
    // it), or none.
    using CapturedMonitor = std::function<std::optional<services::MonitorArea>()>;
    WaylandOverlayControl(QWidget* window, MonitorList monitors, CapturedMonitor captured);

    Status show() override;

  private:
    CapturedMonitor captured_;
};

}  // namespace kb::shell
