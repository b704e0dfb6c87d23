#include "shell/trigger_capture.h"

#include "shell/window_commands.h"
#include "shell/window_table.h"
#include "shell_client/names.h"

namespace kb::shell {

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
    const std::uint64_t previous = lastTrigger_.exchange(now);
    const std::uint64_t elapsed = now >= previous ? now - previous : 0;
    return elapsed >= kTriggerDebounceMs;
}

void triggerCapture(TriggerDebounce& debounce, const ShellHandle& shell) {
    if (!debounce.admit()) return;
    if (!shell.windows->findWindow(kCaptureLabel)) return;
    shell.emitToViews(events::kCaptureShortcut);
}

void openConnectionSettings(const ShellHandle& shell) {
    showMainWindow(*shell.windows);
    if (shell.windows->findWindow(kMainLabel)) shell.emitToViews(events::kOpenSettings);
}

void cancelCaptureAndShowMain(const ShellHandle& shell) {
    if (WindowControl* capture = shell.windows->findWindow(kCaptureLabel)) {
        shell.emitToViews(events::kCancelCapture);
        (void)capture->hide();
    }
    showMainWindow(*shell.windows);
}

}  // namespace kb::shell
