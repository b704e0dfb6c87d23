#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include "codec/result.h"
#include "protocol/command_answer.h"
#include "shell/window_control.h"

namespace kb::shell {

// Shows `main` as a normal window in front. Every message is sent, each failure ignored.
void showMainWindow(WindowRegistry& windows);

// The close request of any window: refused, and the window hidden (a failure ignored).
void hideOnClose(WindowControl& window);

inline constexpr int kNotificationWidth = 420;
inline constexpr int kNotificationHeight = 132;
inline constexpr int kNotificationMargin = 18;

struct PhysicalPoint {
    int x = 0;
    int y = 0;
    bool operator==(const PhysicalPoint&) const = default;
};

// A monitor in physical pixels from what a toolkit with fractional scaling reports: the
// top-left corner as is, the size in logical pixels (rounded once already). The monitor
// of the system's own list with that corner gives the exact size; without one the size
// is scaled back, which can be a pixel off.
MonitorGeometry physicalMonitor(int x, int y, int logicalWidth, int logicalHeight, double scale,
                                const std::vector<MonitorGeometry>& monitors);

// Top-left corner of the notification: 18 px in from the top-right corner of the whole
// monitor (not its work area), in physical pixels.
PhysicalPoint notificationPosition(const MonitorGeometry& monitor);

// The window commands of the views. Preparing messages are best effort; a failed show,
// unminimize or focus ends the command with that message's error text.
Status prepareCaptureWindow(WindowRegistry& windows);
// The most a capture waits for the capture window to leave the screen.
inline constexpr std::chrono::milliseconds kCaptureWindowLeaveLimit{60};
// prepare_capture_window as the views call it: the messages above, answered once the
// capture window is off the screen, so that the screen taken next does not show it. At
// once when it was not on the screen; at the latest after kCaptureWindowLeaveLimit.
void prepareCaptureWindow(WindowRegistry& windows, std::function<void(Status)> answer);
Status setCaptureOverlay(WindowRegistry& windows, bool enabled);
Status showUploadNotificationWindow(WindowRegistry& windows);
Status hideUploadNotificationWindow(WindowRegistry& windows);

}  // namespace kb::shell
