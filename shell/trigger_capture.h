#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "shell/window_control.h"

namespace kb::shell {

inline constexpr std::uint64_t kTriggerDebounceMs = 350;

// Milliseconds since 1970-01-01 UTC; a time before 1970 gives 0.
std::uint64_t millisSinceEpoch(std::chrono::system_clock::time_point time);
std::uint64_t systemClockMillis();

// Drops capture requests that follow the previous one within 350 ms. Safe to call from
// any thread: the last trigger time is read and written in one atomic exchange.
class TriggerDebounce {
  public:
    using Clock = std::function<std::uint64_t()>;
    explicit TriggerDebounce(Clock clock = systemClockMillis) : clock_(std::move(clock)) {}

    // True when the request passes. A dropped request still restarts the window.
    bool admit();

  private:
    Clock clock_;
    std::atomic<std::uint64_t> lastTrigger_{0};
};

// What the shell operations reach: the windows and event emission to every view with a
// null payload. Both must be usable from any thread.
struct ShellHandle {
    WindowRegistry* windows = nullptr;
    std::function<void(std::string_view event)> emitToViews;
};

// The single entry of every capture trigger.
void triggerCapture(TriggerDebounce& debounce, const ShellHandle& shell);
void openConnectionSettings(const ShellHandle& shell);
void cancelCaptureAndShowMain(const ShellHandle& shell);

}  // namespace kb::shell
