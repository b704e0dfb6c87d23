#pragma once

#include "shell/platform_services.h"

namespace kb::shell {

struct WaylandWindowOptions {
    // The compositor offers wlr-layer-shell: the notification is a layer surface.
    bool layerShell = false;
};

// The windows on a Wayland desktop: the capture overlay full screen on the output it
// shows, the notification in the top-right corner as a layer surface (elsewhere as a
// desktop notification), and the main window as Qt shows it.
WindowControlFactory makeWaylandWindowControls(WaylandWindowOptions options);

}  // namespace kb::shell
