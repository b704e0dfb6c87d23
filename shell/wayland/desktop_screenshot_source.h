#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "services/displays.h"
#include "shell/wayland/portal_screenshot_options.h"

namespace kb::shell {

struct DesktopScreenshotOptions {
    // KDE Plasma: ask KWin's own screenshot interface first (one output at a time, in
    // its physical pixels); the portal stays the way when KWin does not hand it out.
    bool tryKWin = false;
    PortalScreenshotOptions portal;
    // The compositor's socket for the output list; empty means $WAYLAND_DISPLAY.
    std::string waylandDisplay;
    // Told, once per failed capture, what went wrong and what to do: the user hears of
    // it, since the capture view shows no command's message.
    std::function<void(const std::string& message)> reportFailure;
    // Told once when KWin's interface is not to be had, and why.
    std::function<void(const std::string& line)> writeNote;
};

// Displays and captures on Wayland desktops without wlr-screencopy (GNOME, KDE Plasma
// and the rest): the outputs from a Wayland connection of its own, the pictures over
// D-Bus from KWin or the desktop portal. A capture answers later, from the event loop;
// nothing waits for it on the interface's thread. Its synchronous capture() waits in a
// local event loop, for a caller without one of its own to return to (a benchmark).
std::unique_ptr<services::DisplaySource> makeDesktopScreenshotSource(
    DesktopScreenshotOptions options);

}  // namespace kb::shell
