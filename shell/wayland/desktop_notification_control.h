#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "codec/json.h"
#include "services/clipboard.h"
#include "services/process_launcher.h"
#include "shell/window_control.h"

namespace kb::shell {

// The notification window on a desktop where a window cannot place itself and no layer
// surface exists (GNOME): showing it sends the notify view's card to the desktop's
// notification service (org.freedesktop.Notifications) with "Copy link" (or "Copy ID")
// and "Open" actions, hiding it closes that notification. The service's calls are
// asynchronous: a slow or missing service holds up nothing.
class DesktopNotificationControl final : public QObject, public WindowControl {
    Q_OBJECT
  public:
    // The notify view's card: {shown, title, copyValue, hasOpen}, or none.
    using CardState = std::function<std::optional<json::Value>()>;
    DesktopNotificationControl(CardState card, services::ProcessLauncher* launcher,
                               services::ClipboardTools clipboardTools);
    ~DesktopNotificationControl() override;

    Status hide() override;
    Status show() override;
    Status unminimize() override { return {}; }
    Status focus() override { return {}; }
    Status setDecorations(bool) override { return {}; }
    Status setAlwaysOnTop(bool) override { return {}; }
    Status setFullscreen(bool) override { return {}; }
    Status setSkipTaskbar(bool) override { return {}; }
    Status setSize(int, int) override { return {}; }
    Status setPosition(int, int) override { return {}; }
    Result<std::optional<MonitorGeometry>> currentMonitor() override {
        return std::optional<MonitorGeometry>();
    }

  private slots:
    void onActionInvoked(uint id, const QString& action);
    void onClosed(uint id, uint reason);

  private:
    CardState card_;
    services::ProcessLauncher* launcher_;
    services::ClipboardTools clipboardTools_;
    // The service's id of the notification on screen (0: none), and what it offers.
    uint shownId_ = 0;
    std::string copyValue_;
    std::string link_;
    // A hide that came before the service answered the showing.
    bool closeWhenShown_ = false;
    std::uint64_t generation_ = 0;
};

}  // namespace kb::shell
