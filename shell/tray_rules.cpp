/*
 * Turns tray menu ids and tray clicks into calls of the actions given. A left release triggers a
 * capture unless a double click happened within kDoubleClickQuiet. A double click cancels the
 * capture, shows the main window and raises a shared generation counter, which a delayed reset
 * clears.
 */
#include "shell/tray_rules.h"

namespace kb::shell {

void handleTrayMenuItem(std::string_view id, const TrayMenuActions& actions) {
    // Unknown ids and unset actions do nothing.
    const std::function<void()>* action = nullptr;
    if (id == "show")
        action = &actions.showMainWindow;
    else if (id == "capture")
        action = &actions.triggerCapture;
    else if (id == "dashboard")
        action = &actions.openDashboard;
    else if (id == "settings")
        action = &actions.openConnectionSettings;
    else if (id == "quit")
        action = &actions.quit;
    if (action && *action) (*action)();
}

TrayClickHandler::TrayClickHandler(std::function<void()> triggerCapture,
                                   std::function<void()> cancelCaptureAndShowMain,
                                   RunLater runLater)
    : triggerCapture_(std::move(triggerCapture)),
      cancelCaptureAndShowMain_(std::move(cancelCaptureAndShowMain)),
      runLater_(std::move(runLater)) {}

void TrayClickHandler::handle(TrayEvent event) {
    switch (event) {
        case TrayEvent::LeftDoubleClick: {
            // guard_ is shared with the scheduled resets. For example, two double clicks raise it
            // to 1, then 2; the reset for 1 finds 2 and leaves it, and the reset for 2 sets it to
            // 0.
            const std::uint64_t generation = guard_->fetch_add(1) + 1;
            // Only the reset of the latest double click clears the guard, so a later
            // double click extends the quiet time.
            const bool scheduled = runLater_(kDoubleClickQuiet, [guard = guard_, generation] {
                std::uint64_t expected = generation;
                guard->compare_exchange_strong(expected, 0);
            });
            if (!scheduled) {
                // A guard nobody resets would drop every later click: undo this click.
                std::uint64_t expected = generation;
                // If another double click has already raised the guard, the exchange fails and its
                // value stands.
                guard_->compare_exchange_strong(expected, generation - 1);
                return;
            }
            cancelCaptureAndShowMain_();
            return;
        }
        case TrayEvent::LeftRelease:
            // Releases while the guard is non-zero are dropped.
            if (guard_->load() == 0) triggerCapture_();
            return;
        case TrayEvent::LeftPress:
        case TrayEvent::Other:
            return;
    }
}

}  // namespace kb::shell
