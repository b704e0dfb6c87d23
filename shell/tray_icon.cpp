#include "shell/tray_icon.h"

namespace kb::shell {

namespace {

QString qText(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace

TrayEvent trayEventFor(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::Trigger:
            return TrayEvent::LeftRelease;
        case QSystemTrayIcon::DoubleClick:
            return TrayEvent::LeftDoubleClick;
        default:
            return TrayEvent::Other;
    }
}

TrayIcon::TrayIcon(TrayClickHandler& clicks, TrayMenuActions actions, QObject* parent)
    : QObject(parent), clicks_(clicks), actions_(std::move(actions)) {}

TrayIcon::~TrayIcon() = default;

Status TrayIcon::build(const QIcon& icon) {
    if (icon.isNull())
        return fail("the tray icon could not be created: the program icon is missing");
    menu_ = std::make_unique<QMenu>();
    for (const TrayMenuEntry& entry : kTrayMenu) {
        if (entry.isSeparator()) {
            menu_->addSeparator();
            continue;
        }
        QAction* action = menu_->addAction(qText(entry.text));
        if (!action)
            return fail("the tray menu item " + std::string(entry.id) + " could not be created");
        action->setObjectName(qText(entry.id));
        action->setEnabled(entry.enabled);
        const std::string id(entry.id);
        connect(action, &QAction::triggered, this,
                [this, id] { handleTrayMenuItem(id, actions_); });
    }
    icon_ = std::make_unique<QSystemTrayIcon>(icon);
    icon_->setObjectName(qText(kTrayId));
    icon_->setToolTip(qText(kTrayTooltip));
    icon_->setContextMenu(menu_.get());
    connect(
        icon_.get(), &QSystemTrayIcon::activated, this,
        [this](QSystemTrayIcon::ActivationReason reason) { clicks_.handle(trayEventFor(reason)); });
    icon_->show();
    return {};
}

}  // namespace kb::shell
