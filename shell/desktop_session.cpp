#include "shell/desktop_session.h"

#include <algorithm>
#include <cctype>

namespace kb::shell {

namespace {

bool mentions(std::string_view list, std::string_view name) {
    // XDG_CURRENT_DESKTOP is a colon-separated list, compared without letter case.
    std::string lowered(list);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    std::size_t start = 0;
    while (start <= lowered.size()) {
        const std::size_t end = std::min(lowered.find(':', start), lowered.size());
        if (std::string_view(lowered).substr(start, end - start) == name) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

DesktopChoice chooseDesktopBackends(const DesktopEnvironment& environment) {
    DesktopChoice choice;
    if (environment.waylandDisplay.empty()) return choice;
    choice.backends = DesktopBackends::Wayland;
    choice.waylandWindows = environment.toolkitPlatform == "wayland";
    if (!choice.waylandWindows) {
        choice.notice =
            "Kestrelbay's windows run through XWayland (Qt platform \"" +
            environment.toolkitPlatform +
            "\") on a Wayland desktop, where X11 screen captures would miss every Wayland "
            "window: it captures and copies through the Wayland compositor instead\n";
    }
    return choice;
}

DesktopFamily desktopFamily(const DesktopEnvironment& environment) {
    if (mentions(environment.currentDesktop, "gnome")) return DesktopFamily::Gnome;
    if (mentions(environment.currentDesktop, "kde")) return DesktopFamily::Kde;
    return DesktopFamily::Other;
}

std::string captureKeyAdvice(const DesktopEnvironment& environment) {
    const std::string_view desktop = environment.currentDesktop;
    const std::string prefix = "Kestrelbay cannot take a global shortcut on Wayland; ";
    if (!environment.swaySocket.empty() || mentions(desktop, "sway")) {
        return prefix + "bind one in the sway config: bindsym Print exec kestrelbay --capture\n";
    }
    if (!environment.hyprlandSignature.empty() || mentions(desktop, "hyprland")) {
        return prefix +
               "bind one in the Hyprland config: bind = , Print, exec, kestrelbay --capture\n";
    }
    if (mentions(desktop, "gnome")) {
        return prefix +
               "add one in Settings > Keyboard > Keyboard Shortcuts > Custom Shortcuts with the "
               "command: kestrelbay --capture\n";
    }
    if (mentions(desktop, "kde")) {
        return prefix +
               "add one in System Settings > Shortcuts > Add Command with the command: "
               "kestrelbay --capture\n";
    }
    return prefix + "bind a key to the command: kestrelbay --capture\n";
}

}  // namespace kb::shell
