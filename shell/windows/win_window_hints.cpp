#include <windows.h>

#include <QWidget>

#include "shell/platform_window.h"
#include "shell/windows/win_window_style.h"

namespace kb::shell {

Status applySkipTaskbar(QWidget* window, bool on) {
    return setTaskbarButtonHidden(reinterpret_cast<HWND>(window->winId()), on);
}

}  // namespace kb::shell
