#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "codec/result.h"

namespace kb::shell {

// A monitor as the window service reports it, whole area in physical pixels.
struct MonitorGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The window messages of one top-level window. Each answers success or an error text.
// Sizes and positions are physical pixels.
class WindowControl {
  public:
    virtual ~WindowControl() = default;
    virtual Status hide() = 0;
    virtual Status show() = 0;
    virtual Status unminimize() = 0;
    virtual Status focus() = 0;
    virtual Status setDecorations(bool on) = 0;
    virtual Status setAlwaysOnTop(bool on) = 0;
    virtual Status setFullscreen(bool on) = 0;
    virtual Status setSkipTaskbar(bool on) = 0;
    virtual Status setSize(int width, int height) = 0;
    virtual Status setPosition(int x, int y) = 0;
    // The monitor holding most of the window (or the nearest), none, or an error.
    virtual Result<std::optional<MonitorGeometry>> currentMonitor() = 0;
    // Calls `done` once the window is off the screen: at once when it is not on it, else
    // when its hiding has reached the screen and one display frame has been drawn without
    // it, and at the latest after `limit`. Called on the main thread, exactly once.
    virtual void whenOffScreen(std::chrono::milliseconds limit, std::function<void()> done) {
        (void)limit;
        done();
    }
};

// Windows by label; the application handle's window lookup.
class WindowRegistry {
  public:
    virtual ~WindowRegistry() = default;
    virtual WindowControl* findWindow(std::string_view label) = 0;
};

}  // namespace kb::shell
