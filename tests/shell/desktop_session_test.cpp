/*
 * Checks the decisions about the desktop session: which capture back ends a DesktopEnvironment
 * leads to, whether windows count as Wayland ones, what notice is printed, what key-binding advice
 * is given and which desktop family is named. Each test fills in only the DesktopEnvironment
 * fields it cares about, leaves the rest at their defaults, and calls one free function.
 * Table-driven tests use SCOPED_TRACE so that a failing row names its input.
 */
#include "shell/desktop_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kb::shell {
namespace {

using ::testing::HasSubstr;

TEST(DesktopSession, AnX11SessionKeepsTheX11BackEndsAndSaysNothing) {
    DesktopEnvironment x11;
    x11.toolkitPlatform = "xcb";
    // No waylandDisplay is set, so the session counts as X11 even though only the toolkit platform
    // is filled in.
    const DesktopChoice choice = chooseDesktopBackends(x11);
    EXPECT_EQ(choice.backends, DesktopBackends::X11);
    EXPECT_FALSE(choice.waylandWindows);
    EXPECT_FALSE(choice.notice.has_value());
}

TEST(DesktopSession, AWaylandSessionGetsTheWaylandBackEndsWhateverQtRunsOn) {
    struct Case {
        const char* platform;
        bool waylandWindows;
        bool notice;
    };
    // Across the rows the back ends follow waylandDisplay alone, while waylandWindows and the
    // notice follow the toolkit platform. Only "wayland" gives Wayland windows and no notice;
    // "xcb" and "offscreen" both give a notice.
    for (const Case& c :
         {Case{"wayland", true, false}, Case{"xcb", false, true}, Case{"offscreen", false, true}}) {
        SCOPED_TRACE(c.platform);
        DesktopEnvironment environment;
        environment.waylandDisplay = "wayland-1";
        environment.toolkitPlatform = c.platform;
        const DesktopChoice choice = chooseDesktopBackends(environment);
        EXPECT_EQ(choice.backends, DesktopBackends::Wayland);
        EXPECT_EQ(choice.waylandWindows, c.waylandWindows);
        EXPECT_EQ(choice.notice.has_value(), c.notice);
    }
}

TEST(DesktopSession, QtOnXWaylandIsSaidPlainlyWithWhyTheCompositorCaptures) {
    DesktopEnvironment environment;
    environment.waylandDisplay = "wayland-0";
    environment.toolkitPlatform = "xcb";
    // This is the same environment as the "xcb" row above. Here the notice's wording is checked,
    // and the notice must end with a newline so that it prints as whole lines.
    const auto notice = chooseDesktopBackends(environment).notice;
    ASSERT_TRUE(notice.has_value());
    EXPECT_THAT(*notice, HasSubstr("XWayland"));
    EXPECT_THAT(*notice, HasSubstr("would miss every Wayland window"));
    EXPECT_THAT(*notice, HasSubstr("through the Wayland compositor instead"));
    EXPECT_EQ(notice->back(), '\n');
}

TEST(DesktopSession, TheKeyAdviceNamesTheDesktopsOwnWayToBindIt) {
    struct Case {
        const char* currentDesktop;
        const char* swaySocket;
        const char* hyprland;
        const char* expected;
    };
    // The rows cover several ways of detecting a desktop: its name in any case ("sway", "SWAY");
    // the sway socket or Hyprland signature alone with an empty name; one entry of a colon list
    // ("ubuntu:GNOME"); and the fallback for names that only resemble a known one ("swayfx-like",
    // "labwc:wlroots").
    const Case cases[] = {
        {"sway", "", "", "bindsym Print exec kestrelbay --capture"},
        {"", "/run/user/1000/sway-ipc.sock", "", "bindsym Print exec kestrelbay --capture"},
        {"SWAY", "", "", "bindsym Print exec kestrelbay --capture"},
        {"Hyprland", "", "", "bind = , Print, exec, kestrelbay --capture"},
        {"", "", "abc_123", "bind = , Print, exec, kestrelbay --capture"},
        {"ubuntu:GNOME", "", "", "Custom Shortcuts with the command: kestrelbay --capture"},
        {"KDE", "", "", "Add Command with the command: kestrelbay --capture"},
        {"labwc:wlroots", "", "", "bind a key to the command: kestrelbay --capture"},
        {"swayfx-like", "", "", "bind a key to the command: kestrelbay --capture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.currentDesktop);
        DesktopEnvironment environment;
        environment.waylandDisplay = "wayland-1";
        environment.currentDesktop = c.currentDesktop;
        environment.swaySocket = c.swaySocket;
        environment.hyprlandSignature = c.hyprland;
        // Only a substring is matched, so the advice may carry more text around the binding line.
        const std::string advice = captureKeyAdvice(environment);
        EXPECT_THAT(advice, HasSubstr(c.expected));
        EXPECT_EQ(advice.back(), '\n');
    }
}

TEST(DesktopSession, TheDesktopFamilyComesFromTheCurrentDesktopList) {
    struct Case {
        const char* currentDesktop;
        DesktopFamily expected;
    };
    // Entries of the colon-separated list are matched whole. "GNOME-Classic:GNOME" is Gnome
    // through its second entry, while "GNOME-Flashback" alone is Other. "kde" shows that the KDE
    // match ignores case, and an empty list gives Other.
    const Case cases[] = {
        {"GNOME", DesktopFamily::Gnome},
        {"ubuntu:GNOME", DesktopFamily::Gnome},
        {"GNOME-Classic:GNOME", DesktopFamily::Gnome},
        {"KDE", DesktopFamily::Kde},
        {"kde", DesktopFamily::Kde},
        {"sway", DesktopFamily::Other},
        {"GNOME-Flashback", DesktopFamily::Other},
        {"", DesktopFamily::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.currentDesktop);
        DesktopEnvironment environment;
        environment.currentDesktop = c.currentDesktop;
        // Only currentDesktop is set here, so the family does not depend on waylandDisplay or the
        // sway and Hyprland fields.
        EXPECT_EQ(desktopFamily(environment), c.expected);
    }
}

}  // namespace
}  // namespace kb::shell
