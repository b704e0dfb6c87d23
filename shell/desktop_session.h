#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kb::shell {

// What the process learns about the desktop it runs on, before choosing back-ends.
struct DesktopEnvironment {
    std::string waylandDisplay;     // WAYLAND_DISPLAY
    std::string currentDesktop;     // XDG_CURRENT_DESKTOP, e.g. "sway" or "GNOME"
    std::string swaySocket;         // SWAYSOCK
    std::string hyprlandSignature;  // HYPRLAND_INSTANCE_SIGNATURE
    std::string toolkitPlatform;    // the platform Qt runs on: "wayland", "xcb" ...
};

enum class DesktopBackends {
    X11,      // an X11 session: RandR and MIT-SHM, key grabs, xclip
    Wayland,  // a Wayland session: the compositor's protocols, wl-copy, no key grab
};

struct DesktopChoice {
    DesktopBackends backends = DesktopBackends::X11;
    // The windows go through Qt's Wayland platform (false: Qt runs on X11, possibly
    // through XWayland).
    bool waylandWindows = false;
    // A line for the standard error stream, when there is something to say.
    std::optional<std::string> notice;
};

// A Wayland session (WAYLAND_DISPLAY set) gets the Wayland back-ends even when Qt runs
// through XWayland, since X11 captures there miss every Wayland window; that case is
// said plainly.
DesktopChoice chooseDesktopBackends(const DesktopEnvironment& environment);

// The desktop families whose own settings the program's advice names.
enum class DesktopFamily { Gnome, Kde, Other };
DesktopFamily desktopFamily(const DesktopEnvironment& environment);

// How a key reaches `kestrelbay --capture` on this desktop, as one line for the standard
// error stream: on Wayland no program may grab a key for itself.
std::string captureKeyAdvice(const DesktopEnvironment& environment);

}  // namespace kb::shell
