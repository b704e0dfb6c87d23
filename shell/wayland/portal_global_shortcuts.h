#pragma once

#include <QString>
#include <chrono>
#include <memory>
#include <string>

#include "shell/desktop_shortcuts.h"

namespace kb::shell {

struct PortalShortcutOptions {
    // The desktop id the portal may know the program by: its bindings are kept under it.
    QString appId;
    // Said when the desktop binds no key for the program (no such portal, the user
    // declined): how to bind `kestrelbay --capture` instead. Empty: nothing is said.
    std::string keyAdvice;
    // How long the portal may take for a plain answer.
    std::chrono::milliseconds answerLimit{5000};
    // How long the desktop's dialog for choosing the keys may stay open.
    std::chrono::milliseconds bindingLimit{std::chrono::minutes(5)};
};

// The capture shortcuts through the desktop portal's GlobalShortcuts interface (GNOME 48
// and KDE Plasma 6; the portal 1.16 of Debian 12 has none). At start a session is made
// and the portal's list asked for: shortcuts it knows already are the user's choice and
// are left alone; only on the first run are they bound, once, through the desktop's own
// dialog. Each activation of one of them triggers a capture.
std::unique_ptr<DesktopShortcuts> makePortalGlobalShortcuts(PortalShortcutOptions options);

}  // namespace kb::shell
