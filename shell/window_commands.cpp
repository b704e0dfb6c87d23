/*
 * Window commands for the main window and for close requests, each sending its messages through
 * the WindowControl interface and discarding every Status it gets back.
 */
#include "shell/window_commands.h"

#include "shell/window_table.h"

namespace kb::shell {

void showMainWindow(WindowRegistry& windows) {
    WindowControl* main = windows.findWindow(kMainLabel);
    if (!main) return;
    (void)main->setFullscreen(false);
    (void)main->setAlwaysOnTop(false);
    (void)main->setDecorations(true);
    (void)main->show();
    (void)main->unminimize();
    (void)main->focus();
}

void hideOnClose(WindowControl& window) { (void)window.hide(); }

}  // namespace kb::shell
