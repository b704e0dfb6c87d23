#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/json.h"
#include "services/clipboard.h"
#include "services/credential_store.h"
#include "services/displays.h"
#include "services/login_item.h"
#include "services/pointer_display.h"
#include "services/process_launcher.h"
#include "services/saving.h"
#include "services/updater.h"
#include "shell/capture_hook.h"
#include "shell/desktop_shortcuts.h"
#include "shell/global_shortcuts.h"
#include "shell/qt_window_control.h"

namespace kb::shell {

class ShellWindow;

// What a window back-end may use besides its window; everything is owned by the shell.
struct WindowEnvironment {
    // The system's monitors in physical pixels.
    QtWindowControl::MonitorList monitors;
    // The monitor of the latest capture, where the overlay showing it belongs.
    std::function<std::optional<services::MonitorArea>()> capturedMonitor;
    // A named view of a window's state (the notification's texts), or none.
    std::function<std::optional<json::Value>(std::string_view window, std::string_view name)>
        viewState;
    // For what a desktop notification's buttons do: copy a text, open a link.
    services::ProcessLauncher* launcher = nullptr;
    services::ClipboardTools clipboardTools = services::ClipboardTools::X11;
};

// Makes the window messages of one window of the window table.
using WindowControlFactory = std::function<std::unique_ptr<WindowControl>(
    ShellWindow& window, const WindowEnvironment& environment)>;

// Every operating-system back-end of the program, chosen and built once by the
// composition root (app/main.cpp) and handed to the shell; tests hand in fakes. One left
// empty leaves its commands or its capture trigger out.
struct PlatformServices {
    std::unique_ptr<services::DisplaySource> displays;
    // Where the user is working, for capturing that display.
    std::unique_ptr<services::PointerLocator> pointer;
    std::unique_ptr<services::ProcessLauncher> launcher;
    std::unique_ptr<services::SaveDialog> saveDialog;
    std::unique_ptr<services::LoginItemStore> loginItems;
    std::unique_ptr<services::CredentialStore> credentials;
    std::unique_ptr<services::Updater> updater;
    std::unique_ptr<GlobalShortcutService> shortcuts;
    // Shortcuts the desktop binds for the program (Wayland), started once the program is
    // the running instance.
    std::unique_ptr<DesktopShortcuts> desktopShortcuts;
    // The capture key hook; it runs on the hook thread.
    std::unique_ptr<PlatformCaptureHook> captureHook;
    // The tools that reach the clipboard.
    services::ClipboardTools clipboardTools = services::platformClipboardTools();
    // How each window is shown; empty: Qt's own window messages for every window.
    WindowControlFactory windowControls;
    // Lines for the standard error stream once this process is the running instance
    // (how captures are triggered on this desktop ...).
    std::vector<std::string> startupNotes;
};

}  // namespace kb::shell
