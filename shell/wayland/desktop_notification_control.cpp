/*
 * Shows the notify view's card as a desktop notification and closes it again, standing in for a
 * window through the WindowControl interface. show reads the card through card_, stores the text
 * to copy and the link, and sends Notify asynchronously. Its reply records shownId_, and a counter
 * ignores any reply except the newest. hide closes by id, or, while the id is still unknown, marks
 * the notification to be closed when it arrives. Bus signals for action clicks and closings are
 * filtered by shownId_, and they copy the value, open the link or forget the id.
 */
#include "shell/wayland/desktop_notification_control.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include "kestrelbay/build_config.h"
#include "services/links.h"

namespace kb::shell {

namespace {

const QString kNotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kNotificationsInterface = QStringLiteral("org.freedesktop.Notifications");

QString qText(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A missing key or a value of another type gives an empty string.
std::string textOf(const json::Value& object, std::string_view key) {
    const json::Value* value = object.find(key);
    return value && value->isString() ? value->asString() : std::string();
}

// True only for a present boolean that is true.
bool flagOf(const json::Value& object, std::string_view key) {
    const json::Value* value = object.find(key);
    return value && value->isBool() && value->asBool();
}

}  // namespace

DesktopNotificationControl::DesktopNotificationControl(CardState card,
                                                       services::ProcessLauncher* launcher,
                                                       services::ClipboardTools clipboardTools)
    : card_(std::move(card)), launcher_(launcher), clipboardTools_(clipboardTools) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The signals are connected once here. They carry ids of every notification the service shows,
    // so the slots compare against shownId_.
    bus.connect(kNotificationsService, kNotificationsPath, kNotificationsInterface,
                QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    bus.connect(kNotificationsService, kNotificationsPath, kNotificationsInterface,
                QStringLiteral("NotificationClosed"), this, SLOT(onClosed(uint, uint)));
}

DesktopNotificationControl::~DesktopNotificationControl() = default;

Status DesktopNotificationControl::show() {
    // An empty card_ function counts as no card.
    const std::optional<json::Value> card = card_ ? card_() : std::nullopt;
    // The notify view shows its card first and then asks for its window; an earlier ask
    // (the uploading view's) finds nothing yet and is answered by the view's own.
    if (!card || !flagOf(*card, "shown")) return {};
    const std::string title = textOf(*card, "title");
    copyValue_ = textOf(*card, "copyValue");
    const bool hasLink = flagOf(*card, "hasOpen");
    // The link is the same text as copyValue, and only when the card says hasOpen.
    link_ = hasLink ? copyValue_ : std::string();

    QStringList actions;
    // Actions go as a flat list of key and label pairs; the key "default" is, in the notification
    // specification, the one invoked by a click on the notification itself.
    if (hasLink) actions << QStringLiteral("default") << QStringLiteral("Open link");
    actions << QStringLiteral("copy")
            << (hasLink ? QStringLiteral("Copy link") : QStringLiteral("Copy ID"));
    if (hasLink) actions << QStringLiteral("open") << QStringLiteral("Open");
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), qText(config::kDesktopId));
    hints.insert(QStringLiteral("category"), QStringLiteral("transfer.complete"));

    QDBusMessage call =
        QDBusMessage::createMethodCall(kNotificationsService, kNotificationsPath,
                                       kNotificationsInterface, QStringLiteral("Notify"));
    // The same card shown again replaces the notification in place.
    call << qText(config::kProductName) << shownId_ << QString()
         << QStringLiteral("Screenshot uploaded")
         << qText(title) + QStringLiteral("\n") + qText(copyValue_) << actions << hints
         << qint32(-1);
    // A hide pending from before does not apply to this new showing.
    closeWhenShown_ = false;
    // Each show takes a new generation; a reply to an earlier Notify that arrives after a newer
    // call was sent is ignored, so it cannot overwrite the id.
    const std::uint64_t generation = ++generation_;
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                QDBusPendingReply<uint> reply = *finished;
                if (reply.isError() || generation != generation_) return;
                shownId_ = reply.value();
                // A hide that came while this reply was pending is carried out now.
                if (closeWhenShown_) (void)hide();
            });
    return {};
}

Status DesktopNotificationControl::hide() {
    // Id 0 means either nothing shown or a reply still pending; in both cases the flag is set, and
    // the next show clears it again.
    if (shownId_ == 0) {
        // Still on its way: closed as soon as the service names it.
        closeWhenShown_ = true;
        return {};
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kNotificationsService, kNotificationsPath,
                                                       kNotificationsInterface,
                                                       QStringLiteral("CloseNotification"));
    call << shownId_;
    // The reply to CloseNotification is not awaited; the id is forgotten at once.
    QDBusConnection::sessionBus().asyncCall(call);
    shownId_ = 0;
    closeWhenShown_ = false;
    return {};
}

void DesktopNotificationControl::onActionInvoked(uint id, const QString& action) {
    // Clicks on other notifications, or arriving when no launcher exists, do nothing.
    if (id == 0 || id != shownId_ || !launcher_) return;
    if (action == QStringLiteral("copy")) {
        (void)services::copyTextToClipboard(*launcher_, clipboardTools_, copyValue_);
    } else if ((action == QStringLiteral("open") || action == QStringLiteral("default")) &&
               !link_.empty()) {
        (void)services::openExternalUrl(*launcher_, link_);
    }
}

void DesktopNotificationControl::onClosed(uint id, uint) {
    // After a close, the next show creates a new notification instead of replacing one.
    if (id != 0 && id == shownId_) shownId_ = 0;
}

}  // namespace kb::shell
