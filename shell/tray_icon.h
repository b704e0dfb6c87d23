#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <memory>
#include <optional>

#include "codec/result.h"
#include "shell/tray_rules.h"

namespace kb::shell {

// Qt reports a left click once (Trigger) and the second click of a double click as
// DoubleClick; both map onto the click model of TrayClickHandler.
TrayEvent trayEventFor(QSystemTrayIcon::ActivationReason reason);

// The left-button events of Qt's own X11 tray widget (XEmbed), whose Trigger comes at the
// button's press; nothing for any other object or event.
std::optional<TrayEvent> trayWidgetEventFor(const QObject* watched, const QEvent* event);

// The tray rules' timers on the event loop of `context`'s thread.
TrayClickHandler::RunLater runLaterOnEventLoop(QObject* context);

// The tray icon "main-tray" with its menu; clicks and items go to the tray rules.
class TrayIcon : public QObject {
    Q_OBJECT
  public:
    TrayIcon(TrayClickHandler& clicks, TrayMenuActions actions, QObject* parent = nullptr);
    ~TrayIcon() override;

    // Fails when the icon or the menu cannot be made. Shows the icon; without a tray
    // host Qt shows it once one appears.
    Status build(const QIcon& icon);

    QSystemTrayIcon* icon() const { return icon_.get(); }
    // A message balloon or desktop notification from the icon; fails where no tray
    // host is there to show it.
    Status showMessage(const std::string& title, const std::string& message);
    QMenu* menu() const { return menu_.get(); }

  protected:
    // A click counts at the button's release: on X11 the tray widget's own button events
    // are read here, and Qt's press-time Trigger is kept from firing.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    TrayClickHandler& clicks_;
    TrayMenuActions actions_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
};

}  // namespace kb::shell
