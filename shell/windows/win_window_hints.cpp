#include <windows.h>

#include <QWidget>

#include "shell/platform_window.h"
#include "shell/windows/win_window_style.h"

namespace kb::shell {

Status applySkipTaskbar(QWidget* window, bool on) {
    return setTaskbarButtonHidden(reinterpret_cast<HWND>(window->winId()), on);
}

Status applyPhysicalPosition(QWidget* window, int x, int y) {
    HWND hwnd = reinterpret_cast<HWND>(window->winId());
    if (!SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE))
        return fail("Could not move the window");
    return {};
}

// The desktop window manager takes a hidden window off with its next frame, which the
// caller waits for anyway.
std::unique_ptr<LeaveWatch> makeLeaveWatch(QWidget*) {
    return nullptr;
}

}  // namespace kb::shell
