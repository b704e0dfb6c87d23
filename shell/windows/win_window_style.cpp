/*
 * Toggles a window's taskbar button by rewriting its extended window style.
 */
#include "shell/windows/win_window_style.h"

#include "services/windows/win_text.h"

namespace kb::shell {

Status setTaskbarButtonHidden(HWND window, bool hidden) {
    // An extended style of 0 is valid, so the last error is cleared first and checked afterwards
    // to tell a failure apart.
    SetLastError(0);
    LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
    if (style == 0 && GetLastError() != 0) {
        return fail("Could not change the taskbar state of the window: " +
                    services::win::errorText(GetLastError()));
    }
    // Hiding adds the tool-window bit and removes the app-window bit; showing removes only the
    // tool-window bit.
    style = hidden ? (style | WS_EX_TOOLWINDOW) & ~static_cast<LONG_PTR>(WS_EX_APPWINDOW)
                   : style & ~static_cast<LONG_PTR>(WS_EX_TOOLWINDOW);
    SetLastError(0);
    // SetWindowLongPtrW returns the previous style, which may be 0 on success, so the same
    // last-error check applies.
    if (!SetWindowLongPtrW(window, GWL_EXSTYLE, style) && GetLastError() != 0) {
        return fail("Could not change the taskbar state of the window: " +
                    services::win::errorText(GetLastError()));
    }
    return {};
}

}  // namespace kb::shell
