/*
 * Window command sequences of the views, run against windows found by label in a WindowRegistry.
 * Each command sends its preparing messages and ignores their failures, then makes the window
 * visible with showInFront, whose first failing message decides the answer. A window that is not
 * found answers with a fixed error text. Geometry helpers turn toolkit-reported monitors into
 * physical pixels and place the notification near a monitor's top-right corner.
 */
#include "shell/window_sequences.h"

#include <cmath>

#include "shell/window_table.h"

namespace kb::shell {

namespace {

constexpr const char* kNoCaptureWindow = "Capture window was not found";
constexpr const char* kNoNotificationWindow = "Notification window was not found";

// The messages that make a window visible in front; the first failure ends the command.
Status showInFront(WindowControl& window) {
    // Each later step runs only when the one before it succeeded, so a failed show skips
    // unminimize and focus.
    if (Status s = window.show(); !s) return s;
    if (Status s = window.unminimize(); !s) return s;
    return window.focus();
}

}  // namespace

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

void hideOnClose(WindowControl& window) {
    (void)window.hide();
}

MonitorGeometry physicalMonitor(int x, int y, int logicalWidth, int logicalHeight, double scale,
                                const std::vector<MonitorGeometry>& monitors) {
    for (const MonitorGeometry& m : monitors) {
        // A corner match wins outright: a monitor reported at (1920,0) returns the system's own
        // entry at that corner, whatever logical size was passed.
        if (m.x == x && m.y == y) return m;
    }
    // Without a match the size is scaled back, e.g. 1707 logical at scale 1.25 gives 2133.75,
    // rounded to 2134, which can differ by a pixel from the real width.
    return {x, y, int(std::lround(logicalWidth * scale)), int(std::lround(logicalHeight * scale))};
}

PhysicalPoint notificationPosition(const MonitorGeometry& monitor) {
    // With the 420 px width and 18 px margin, a 1920-wide monitor at (0,0) gives (1920 - 438, 18)
    // = (1482, 18).
    return {monitor.x + monitor.width - (kNotificationWidth + kNotificationMargin),
            monitor.y + kNotificationMargin};
}

Status prepareCaptureWindow(WindowRegistry& windows) {
    WindowControl* capture = windows.findWindow(kCaptureLabel);
    if (!capture) return fail(kNoCaptureWindow);
    // Hidden first, so the screen taken next does not show it.
    (void)capture->hide();
    (void)capture->setDecorations(false);
    (void)capture->setAlwaysOnTop(true);
    (void)capture->setFullscreen(true);
    return {};
}

void prepareCaptureWindow(WindowRegistry& windows, std::function<void(Status)> answer) {
    Status prepared = prepareCaptureWindow(windows);
    // The window is looked up again because the status overload does not hand it back; a failed
    // preparation answers at once without waiting.
    WindowControl* capture = windows.findWindow(kCaptureLabel);
    if (!prepared || !capture) {
        answer(std::move(prepared));
        return;
    }
    // The answer is moved into the callback, and whenOffScreen calls it once, at once when the
    // window was not on the screen, so every path answers exactly once.
    capture->whenOffScreen(kCaptureWindowLeaveLimit,
                           [answer = std::move(answer)] { answer(Status{}); });
}

Status setCaptureOverlay(WindowRegistry& windows, bool enabled) {
    WindowControl* capture = windows.findWindow(kCaptureLabel);
    if (!capture) return fail(kNoCaptureWindow);
    // Disabling only hides; the overlay styles stay as they were for the next enabling.
    if (!enabled) {
        (void)capture->hide();
        return {};
    }
    (void)capture->setDecorations(false);
    (void)capture->setAlwaysOnTop(true);
    (void)capture->setFullscreen(true);
    return showInFront(*capture);
}

Status showUploadNotificationWindow(WindowRegistry& windows) {
    WindowControl* notify = windows.findWindow(kNotifyLabel);
    if (!notify) return fail(kNoNotificationWindow);
    // Size and place are set on every showing, so a moved window returns to its corner.
    (void)notify->setSize(kNotificationWidth, kNotificationHeight);
    (void)notify->setDecorations(false);
    (void)notify->setAlwaysOnTop(true);
    (void)notify->setSkipTaskbar(true);
    // The position is set only when the window reports a monitor; an error or no monitor leaves it
    // where it is, and the window is still shown.
    if (auto monitor = notify->currentMonitor(); monitor && monitor->has_value()) {
        const PhysicalPoint at = notificationPosition(**monitor);
        (void)notify->setPosition(at.x, at.y);
    }
    return showInFront(*notify);
}

Status hideUploadNotificationWindow(WindowRegistry& windows) {
    WindowControl* notify = windows.findWindow(kNotifyLabel);
    if (!notify) return fail(kNoNotificationWindow);
    // Unlike the preparing messages elsewhere, the hide failure here is the command's answer.
    return notify->hide();
}

}  // namespace kb::shell
