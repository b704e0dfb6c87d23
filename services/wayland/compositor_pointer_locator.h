#pragma once

#include <string>

#include "services/pointer_display.h"

namespace kb::services::wayland {

// Where the compositor's sockets are, from the environment at start-up.
struct CompositorSockets {
    std::string swaySocket;         // SWAYSOCK
    std::string hyprlandSignature;  // HYPRLAND_INSTANCE_SIGNATURE
    std::string runtimeDirectory;   // XDG_RUNTIME_DIR
};

// Wayland gives no program the pointer's place outside its own windows. The compositors
// that say which output the user works on do so over their own sockets: sway (and i3's
// protocol) the output of the focused workspace, Hyprland the focused monitor, which
// follows the pointer. The answer is that output's top-left corner in the layout, which is
// where the display source puts it. Elsewhere there is no answer.
class CompositorPointerLocator final : public PointerLocator {
  public:
    explicit CompositorPointerLocator(CompositorSockets sockets);
    Result<std::optional<DesktopPoint>> locate() override;

  private:
    CompositorSockets sockets_;
};

// The focused output's corner from sway's GET_OUTPUTS answer or Hyprland's `j/monitors`.
Result<std::optional<DesktopPoint>> focusedOutputCorner(std::string_view outputsJson);

}  // namespace kb::services::wayland
