#pragma once

#include <QWidget>

#include "codec/result.h"

namespace kb::shell {

// Window hints that Qt has no portable call for, set through the platform.
// On X11: _NET_WM_STATE_SKIP_TASKBAR (and _SKIP_PAGER) of a mapped or unmapped window.
Status applySkipTaskbar(QWidget* window, bool on);

// Puts the native window's top-left corner on a point of physical pixels, which Qt's
// logical coordinates cannot always name at a fractional scale.
Status applyPhysicalPosition(QWidget* window, int x, int y);

}  // namespace kb::shell
