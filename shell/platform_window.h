#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "codec/result.h"

namespace kb::shell {

// Window hints that Qt has no portable call for, set through the platform.
// On X11: _NET_WM_STATE_SKIP_TASKBAR (and _SKIP_PAGER) of a mapped or unmapped window.
Status applySkipTaskbar(QWidget* window, bool on);

// Puts the native window's top-left corner on a point of physical pixels, which Qt's
// logical coordinates cannot always name at a fractional scale.
Status applyPhysicalPosition(QWidget* window, int x, int y);

// Tells when a top-level window that is being hidden has left the screen, from what the
// platform reports (on X11: the window and the window manager's frame around it are
// unmapped).
class LeaveWatch {
  public:
    virtual ~LeaveWatch() = default;
    // Called just before a window on the screen is hidden. `left` runs once, on the main
    // thread, when the hiding has reached the screen; never after stop() or the end of
    // the watch.
    virtual void watch(std::function<void()> left) = 0;
    virtual void stop() = 0;
};

// The platform's watch for this window; none where the platform reports nothing (the
// window is then taken to be gone once its hiding has been sent).
std::unique_ptr<LeaveWatch> makeLeaveWatch(QWidget* window);

}  // namespace kb::shell
