#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <memory>

#include "codec/result.h"
#include "shell/tray_rules.h"

namespace kb::shell {

// Qt reports a left click once (Trigger) and the second click of a double click as
// DoubleClick; both map onto the click model of TrayClickHandler.
TrayEvent trayEventFor(QSystemTrayIcon::ActivationReason reason);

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
    QMenu* menu() const { return menu_.get(); }

  private:
    TrayClickHandler& clicks_;
    TrayMenuActions actions_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
};

}  // namespace kb::shell
