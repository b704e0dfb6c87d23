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

}  // namespace kb::shell
