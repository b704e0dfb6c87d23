/*
 * Connects a Qt system tray icon and its menu to the tray rules. Menu items from kTrayMenu call
 * handleTrayMenuItem with their id, and clicks become TrayEvents passed to
 * TrayClickHandler::handle. Clicks arrive from QSystemTrayIcon::activated and, on X11, from an
 * application-wide event filter that reads mouse events on Qt's own tray widget and consumes them.
 * runLaterOnEventLoop gives the rules a timer that refuses work once its context object is gone.
 */
#include "shell/tray_icon.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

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

std::optional<TrayEvent> trayWidgetEventFor(const QObject* watched, const QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick) {
        return std::nullopt;
    }
    // The type checks above make the cast to QMouseEvent valid; right and middle buttons pass
    // through untouched.
    if (static_cast<const QMouseEvent*>(event)->button() != Qt::LeftButton) return std::nullopt;
    // Qt names the icon widget of its X11 tray this way.
    if (!watched->isWidgetType() || watched->objectName() != QLatin1String("QSystemTrayIconSys"))
        return std::nullopt;
    switch (type) {
        case QEvent::MouseButtonPress:
            return TrayEvent::LeftPress;
        case QEvent::MouseButtonRelease:
            return TrayEvent::LeftRelease;
        default:
            // Only MouseButtonDblClick reaches this case.
            return TrayEvent::LeftDoubleClick;
    }
}

TrayClickHandler::RunLater runLaterOnEventLoop(QObject* context) {
    QPointer<QObject> guard(context);
    return [guard](std::chrono::milliseconds delay, std::function<void()> callback) {
        // Returning false tells TrayClickHandler that nothing was scheduled, so it can undo its
        // guard.
        if (!guard) return false;
        // The context is the timer's receiver: if it is destroyed before the delay ends, the
        // callback does not run.
        QTimer::singleShot(delay, guard.data(), std::move(callback));
        return true;
    };
}

TrayIcon::TrayIcon(TrayClickHandler& clicks, TrayMenuActions actions, QObject* parent)
    : QObject(parent), clicks_(clicks), actions_(std::move(actions)) {}

TrayIcon::~TrayIcon() {
    // build installs the filter on the application, which can outlive this object; at shutdown the
    // application may already be gone.
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool TrayIcon::eventFilter(QObject* watched, QEvent* event) {
    if (const std::optional<TrayEvent> click = trayWidgetEventFor(watched, event)) {
        clicks_.handle(*click);
        // Consuming the event keeps the widget from producing Qt's press-time Trigger, so the
        // click counts at release instead.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

Status TrayIcon::showMessage(const std::string& title, const std::string& message) {
    // icon_ stays null until build has succeeded.
    if (!icon_ || !QSystemTrayIcon::isSystemTrayAvailable() || !QSystemTrayIcon::supportsMessages())
        return fail("No system tray to show the message");
    constexpr int kShownFor = 20000;  // ms; long enough to read a path and click
    icon_->showMessage(qText(title), qText(message), QSystemTrayIcon::Warning, kShownFor);
    return {};
}

Status TrayIcon::build(const QIcon& icon) {
    if (icon.isNull())
        return fail("the tray icon could not be created: the program icon is missing");
    menu_ = std::make_unique<QMenu>();
    for (const TrayMenuEntry& entry : kTrayMenu) {
        if (entry.isSeparator()) {
            menu_->addSeparator();
            continue;
        }
        // Each item's object name is its id; the lambda keeps its own copy of the id to pass to
        // the tray rules.
        QAction* action = menu_->addAction(qText(entry.text));
        if (!action)
            return fail("the tray menu item " + std::string(entry.id) + " could not be created");
        action->setObjectName(qText(entry.id));
        action->setEnabled(entry.enabled);
        const std::string id(entry.id);
        connect(action, &QAction::triggered, this,
                [this, id] { handleTrayMenuItem(id, actions_); });
    }
    // The icon is made only after every menu item has been created, so a failing item leaves no
    // icon.
    icon_ = std::make_unique<QSystemTrayIcon>(icon);
    icon_->setObjectName(qText(kTrayId));
    icon_->setToolTip(qText(kTrayTooltip));
    icon_->setContextMenu(menu_.get());
    connect(
        icon_.get(), &QSystemTrayIcon::activated, this,
        [this](QSystemTrayIcon::ActivationReason reason) { clicks_.handle(trayEventFor(reason)); });
    // An unset messageClicked action makes a clicked balloon do nothing.
    connect(icon_.get(), &QSystemTrayIcon::messageClicked, this, [this] {
        if (actions_.messageClicked) actions_.messageClicked();
    });
    // The X11 tray widget appears only once a tray host does, so every object is watched.
    QCoreApplication::instance()->installEventFilter(this);
    icon_->show();
    return {};
}

}  // namespace kb::shell
