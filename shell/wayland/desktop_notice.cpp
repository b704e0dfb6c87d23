/*
 * Puts a message on screen with an asynchronous Notify call on the session bus. The id that the
 * service answers with is stored in shownId_ and sent back as the replaces-id of the next call, so
 * each notice takes the place of the previous one. While shownId_ is 0, the service creates a new
 * notification.
 */
#include "shell/wayland/desktop_notice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include "kestrelbay/build_config.h"

namespace kb::shell {

void DesktopNotice::show(const QString& summary, const QString& body) {
    QVariantMap hints;
    const std::string_view desktopId = config::kDesktopId;
    hints.insert(QStringLiteral("desktop-entry"),
                 QString::fromUtf8(desktopId.data(), qsizetype(desktopId.size())));
    // Urgency byte 1 is normal in the notification specification.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1)));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    const std::string_view product = config::kProductName;
    // Notify's arguments in order: app name, replaces-id, icon (empty), summary, body, actions
    // (none), hints, and an expiry of -1 for the server's default.
    call << QString::fromUtf8(product.data(), qsizetype(product.size())) << shownId_ << QString()
         << summary << body << QStringList() << hints << qint32(-1);
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                QDBusPendingReply<uint> reply = *finished;
                // On an error the previous id is kept, so the next notice still tries to replace
                // it.
                if (!reply.isError()) shownId_ = reply.value();
            });
}

}  // namespace kb::shell
