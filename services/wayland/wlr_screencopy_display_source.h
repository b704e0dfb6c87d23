#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "services/displays.h"

namespace kb::services::wayland {

struct WlrScreencopyOptions {
    // The compositor's socket; empty means $WAYLAND_DISPLAY.
    std::string display;
    // How long one call waits for the compositor before it fails.
    std::chrono::milliseconds timeLimit{3000};
};

// What the compositor offers for capturing, learnt from one short look at its globals.
struct WaylandCaptureSupport {
    bool screencopy = false;  // zwlr_screencopy_manager_v1
    bool xdgOutput = false;   // zxdg_output_manager_v1
    bool layerShell = false;  // zwlr_layer_shell_v1
};
Result<WaylandCaptureSupport> probeWaylandCaptureSupport(
    const std::string& display = {},
    std::chrono::milliseconds timeLimit = std::chrono::milliseconds(3000));

// Displays and captures on wlroots compositors (sway, Hyprland, labwc, Wayfire ...)
// through wlr-screencopy into shared-memory buffers, on a connection of its own that is
// read on the calling thread. Monitors are the outputs: their logical position and
// physical size, from xdg-output and the current mode. The connection is kept across
// calls and made again once when it has failed.
class WlrScreencopyDisplaySource final : public DisplaySource {
  public:
    explicit WlrScreencopyDisplaySource(WlrScreencopyOptions options = {});
    ~WlrScreencopyDisplaySource() override;

    Result<std::vector<MonitorArea>> enumerate() override;
    Result<CapturedFrame> capture(const MonitorArea& monitor) override;
    // Connects, learns the outputs and keeps a shared-memory buffer that fits the
    // largest one for the next capture; its pages are not touched.
    Status prepare() override;

    // Bytes of the buffer kept for the next capture; 0 when there is none.
    std::size_t preparedBufferSize() const;

    // Shared with the frames whose pixels live in its buffers.
    struct Session;

  private:
    Result<std::shared_ptr<Session>> session();

    WlrScreencopyOptions options_;
    std::shared_ptr<Session> session_;
};

}  // namespace kb::services::wayland
