#include <windows.h>

#include <QWidget>

#include "shell/platform_window.h"

namespace kb::shell {

// A tool window has no taskbar button.
Status applySkipTaskbar(QWidget* window, bool on) {
    HWND hwnd = reinterpret_cast<HWND>(window->winId());
    LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    style = on ? (style | WS_EX_TOOLWINDOW) & ~WS_EX_APPWINDOW : (style & ~WS_EX_TOOLWINDOW);
    SetLastError(0);
    if (!SetWindowLongPtrW(hwnd, GWL_EXSTYLE, style) && GetLastError() != 0) {
        return fail("Could not change the taskbar state of the window");
    }
    return {};
}

}  // namespace kb::shell
