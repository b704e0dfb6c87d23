/*
 * Builds the window-control factory for Wayland desktops: each shell window is matched by the
 * label of its table row and given the control that handles its window messages. The capture
 * window gets an overlay control fed with the environment's monitors and captured-monitor lookup.
 * The notify window gets a layer-shell control when the options allow it, else a
 * desktop-notification control, and any other label gets a plain Qt control.
 */
#include "shell/wayland/wayland_window_controls.h"

#include "shell/shell_window.h"
#include "shell/wayland/desktop_notification_control.h"
#include "shell/wayland/layer_shell_notify_control.h"
#include "shell/wayland/wayland_overlay_control.h"
#include "shell/window_table.h"

namespace kb::shell {

WindowControlFactory makeWaylandWindowControls(WaylandWindowOptions options) {
    // The options are captured by value, so the layer-shell flag stays fixed for every window this
    // factory builds.
    return [options](ShellWindow& window,
                     const WindowEnvironment& environment) -> std::unique_ptr<WindowControl> {
        const std::string_view label = window.spec().label;
        if (label == kCaptureLabel) {
            return std::make_unique<WaylandOverlayControl>(&window, environment.monitors,
                                                           environment.capturedMonitor);
        }
        if (label == kNotifyLabel && options.layerShell)
            return std::make_unique<LayerShellNotifyControl>(&window);
        if (label == kNotifyLabel) {
            // The card lookup reads the notify view's exposed "notifyFace" state each time it is
            // called; with no state accessor in the environment it yields nothing.
            auto card = [state = environment.viewState] {
                return state ? state(kNotifyLabel, "notifyFace") : std::nullopt;
            };
            return std::make_unique<DesktopNotificationControl>(card, environment.launcher,
                                                                environment.clipboardTools);
        }
        return std::make_unique<QtWindowControl>(&window, environment.monitors);
    };
}

}  // namespace kb::shell
