#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace kb::shell {

inline constexpr std::string_view kTrayId = "main-tray";
inline constexpr std::string_view kTrayTooltip =
    "Kestrelbay - click to capture, double-click to open";
inline constexpr std::chrono::milliseconds kDoubleClickQuiet{900};

// A menu row; an empty id is a separator.
struct TrayMenuEntry {
    std::string_view id;
    std::string_view text;
    bool enabled;
    bool isSeparator() const { return id.empty(); }
};

inline constexpr std::array<TrayMenuEntry, 8> kTrayMenu = {{
    {"status", "Kestrelbay is running", false},
    {"", "", false},
    {"show", "Open app", true},
    {"capture", "Capture screenshot (Print Screen, Ctrl+Shift+5, or Alt+Shift+D)", true},
    {"dashboard", "Open web dashboard", true},
    {"settings", "Connection settings", true},
    {"", "", false},
    {"quit", "Quit Kestrelbay", true},
}};

struct TrayMenuActions {
    std::function<void()> showMainWindow;
    std::function<void()> triggerCapture;
    std::function<void()> openDashboard;
    std::function<void()> openConnectionSettings;
    std::function<void()> quit;
    // A click on the message that showMessage put up.
    std::function<void()> messageClicked;
};

// Runs the action of the chosen item; `status` and unknown ids do nothing.
void handleTrayMenuItem(std::string_view id, const TrayMenuActions& actions);

enum class TrayEvent { LeftPress, LeftRelease, LeftDoubleClick, Other };

// Left click captures, double click cancels and opens the app. The click releases that
// follow a double click within 900 ms are dropped, so a double click leaves no capture.
class TrayClickHandler {
  public:
    // Runs the callback once the delay has passed (a timer of the event loop in the
    // program); false when it cannot.
    using RunLater =
        std::function<bool(std::chrono::milliseconds delay, std::function<void()> callback)>;

    TrayClickHandler(std::function<void()> triggerCapture,
                     std::function<void()> cancelCaptureAndShowMain, RunLater runLater);

    void handle(TrayEvent event);
    std::uint64_t guard() const { return guard_->load(); }

  private:
    std::function<void()> triggerCapture_;
    std::function<void()> cancelCaptureAndShowMain_;
    RunLater runLater_;
    // Non-zero while a double click is less than 900 ms old; shared with the resets.
    std::shared_ptr<std::atomic<std::uint64_t>> guard_ =
        std::make_shared<std::atomic<std::uint64_t>>(0);
};

}  // namespace kb::shell
