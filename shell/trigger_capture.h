#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "shell/held_keys.h"
#include "shell/window_control.h"

namespace kb::shell {

inline constexpr std::uint64_t kTriggerDebounceMs = 350;

// Milliseconds since 1970-01-01 UTC; a time before 1970 gives 0.
std::uint64_t millisSinceEpoch(std::chrono::system_clock::time_point time);
std::uint64_t systemClockMillis();

// Drops capture requests that follow the previous one within 350 ms. Safe to call from
// any thread.
//
// A key press can reach the program twice (the key hook and a shortcut grab), and one of
// the two may be handled late, when the main thread was busy. So a request from a key
// carries the time stamp of the key event: a press that was judged already (the same
// stamp, or an older one) is dropped however late it arrives, and two key requests are
// as far apart as their presses were, not as their arrivals.
class TriggerDebounce {
  public:
    using Clock = std::function<std::uint64_t()>;
    explicit TriggerDebounce(Clock clock = systemClockMillis) : clock_(std::move(clock)) {}

    // A request without a key event (tray, menu, hand-over). True when it passes. A
    // dropped request still restarts the window.
    bool admit();
    // A request from a key press with the key event's time stamp.
    bool admitKeyPress(KeyTime time);

  private:
    // After this long the last key stamp is forgotten: no key event is that late, and
    // the 32-bit stamps only compare within half their range.
    static constexpr std::uint64_t kKeyStampLifeMs = 60 * 60 * 1000;

    bool admitAt(std::uint64_t now, std::uint64_t elapsed);

    Clock clock_;
    std::mutex mutex_;
    std::uint64_t lastTrigger_ = 0;  // system-clock milliseconds of the last request
    bool lastWasKey_ = false;
    bool keyKnown_ = false;
    KeyTime lastKey_ = 0;  // stamp of the newest key press judged
    std::uint64_t lastKeyJudged_ = 0;
};

// What the shell operations reach: the windows and event emission to every view with a
// null payload. Both must be usable from any thread.
struct ShellHandle {
    WindowRegistry* windows = nullptr;
    std::function<void(std::string_view event)> emitToViews;
};

// The single entry of every capture trigger; `keyTime` is the time stamp of the key
// event when a key press caused it.
void triggerCapture(TriggerDebounce& debounce, const ShellHandle& shell,
                    std::optional<KeyTime> keyTime = std::nullopt);
void openConnectionSettings(const ShellHandle& shell);
void cancelCaptureAndShowMain(const ShellHandle& shell);

}  // namespace kb::shell
