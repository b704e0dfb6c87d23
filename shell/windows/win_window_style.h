#pragma once

#include <windows.h>

#include "codec/result.h"

namespace kb::shell {

// Hides or shows a top-level window's taskbar button: a tool window (WS_EX_TOOLWINDOW,
// without WS_EX_APPWINDOW) gets none.
Status setTaskbarButtonHidden(HWND window, bool hidden);

}  // namespace kb::shell
