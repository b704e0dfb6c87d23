/*
 * Turns capture requests into a capture-shortcut event for the views once a time-based debounce
 * lets them through, and holds two shell operations that move between the capture and main
 * windows. TriggerDebounce keeps the last request's clock time under its mutex, and for key
 * presses the wrapping stamp of the newest press it has judged. admit and admitKeyPress each
 * choose an elapsed time and end in admitAt, which compares it with 350 ms. triggerCapture asks
 * the debounce first and only then looks for the capture window.
 */
#include "shell/trigger_capture.h"

#include "protocol/names.h"
#include "shell/window_sequences.h"
#include "shell/window_table.h"

namespace kb::shell {

// Whole seconds times 1000 plus the sub-second nanoseconds divided by a million: 2 s and
// 750'400'000 ns since the epoch give 2750.
std::uint64_t millisSinceEpoch(std::chrono::system_clock::time_point time) {
    const auto sinceEpoch = time.time_since_epoch();
    if (sinceEpoch.count() < 0) return 0;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch - seconds);
    return std::uint64_t(seconds.count()) * 1000 + std::uint64_t(nanos.count()) / 1'000'000;
}

std::uint64_t systemClockMillis() {
    return millisSinceEpoch(std::chrono::system_clock::now());
}

bool TriggerDebounce::admit() {
    const std::uint64_t now = clock_();
    std::lock_guard lock(mutex_);
    lastWasKey_ = false;
    // If the clock has gone back since the last request, elapsed counts as 0 and the request is
    // dropped.
    return admitAt(now, now >= lastTrigger_ ? now - lastTrigger_ : 0);
}

bool TriggerDebounce::admitKeyPress(KeyTime time) {
    const std::uint64_t now = clock_();
    std::lock_guard lock(mutex_);
    const bool keyFresh =
        keyKnown_ && now >= lastKeyJudged_ && now - lastKeyJudged_ < kKeyStampLifeMs;
    // Signed difference of the wrapping stamps: zero or less is this press or an older one.
    const auto sinceLastKey = std::int32_t(time - lastKey_);
    // Stamps compare as a signed 32-bit difference, so they still order across wrap-around: a new
    // stamp 0x10 after 0xFFFFFFF0 gives +32 and passes this check.
    if (keyFresh && sinceLastKey <= 0) return false;
    // Between two key presses judged within the hour, the gap is the one between their stamps:
    // stamps 5000 and 5200 give 200, which is below 350, so the second press is dropped even if it
    // arrived seconds later.
    const std::uint64_t elapsed = keyFresh && lastWasKey_ ? std::uint64_t(sinceLastKey)
                                  : now >= lastTrigger_   ? now - lastTrigger_
                                                          : 0;
    keyKnown_ = true;
    lastKey_ = time;
    lastKeyJudged_ = now;
    lastWasKey_ = true;
    return admitAt(now, elapsed);
}

// The time is recorded even for a dropped request, so a steady burst keeps pushing the window
// forward.
bool TriggerDebounce::admitAt(std::uint64_t now, std::uint64_t elapsed) {
    lastTrigger_ = now;
    return elapsed >= kTriggerDebounceMs;
}

void triggerCapture(TriggerDebounce& debounce, const ShellHandle& shell,
                    std::optional<KeyTime> keyTime) {
    if (!(keyTime ? debounce.admitKeyPress(*keyTime) : debounce.admit())) return;
    // A request the debounce admits still emits nothing when no capture window exists.
    if (!shell.windows->findWindow(kCaptureLabel)) return;
    shell.emitToViews(events::kCaptureShortcut);
}

void openConnectionSettings(const ShellHandle& shell) {
    showMainWindow(*shell.windows);
    // Settings are asked for only when a main window exists after showing it.
    if (shell.windows->findWindow(kMainLabel)) shell.emitToViews(events::kOpenSettings);
}

void cancelCaptureAndShowMain(const ShellHandle& shell) {
    if (WindowControl* capture = shell.windows->findWindow(kCaptureLabel)) {
        shell.emitToViews(events::kCancelCapture);
        (void)capture->hide();
    }
    // The main window is shown whether or not a capture window was found; the result of hide is
    // ignored.
    showMainWindow(*shell.windows);
}

}  // namespace kb::shell
