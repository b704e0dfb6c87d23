#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <chrono>
#include <functional>

namespace kb::shell {

inline const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// How one call of a desktop-portal method ended.
struct PortalReply {
    enum class Outcome {
        Answered,    // the Request's Response came: `code` and `results` hold it
        NoPortal,    // nothing owns (or can start) the portal's bus name
        NotOffered,  // the portal runs but offers no such interface or method
        NoAnswer,    // no Response within the time limit
        CallFailed,  // the portal refused the call: `detail` says why
    };
    Outcome outcome = Outcome::CallFailed;
    // Response codes: 0 success, 1 cancelled by the user, 2 refused or failed otherwise.
    uint code = 2;
    QVariantMap results;
    QString detail;
};

using PortalDone = std::function<void(PortalReply)>;

// One request of a portal method that answers through a Request object: subscribed to
// that object's Response before the call goes out (its path follows from our bus name
// and the handle token), so that no answer is missed, and given up with a Close when
// the time limit passes. Deletes itself once `done` has been called; `done` is never
// called from a destructor.
class PortalRequest final : public QObject {
    Q_OBJECT
  public:
    // `arguments` are the method's own; the options map that ends them gets the handle
    // token added.
    static void start(QDBusConnection bus, const QString& interface, const QString& method,
                      QVariantList arguments, QVariantMap options, std::chrono::milliseconds limit,
                      PortalDone done, QObject* parent);

  private slots:
    void onResponse(uint code, const QVariantMap& results);

  private:
    PortalRequest(QDBusConnection bus, PortalDone done, QObject* parent);
    void watch(const QString& path);
    void finish(PortalReply reply);
    void giveUp();

    QDBusConnection bus_;
    PortalDone done_;
    QString path_;
    QTimer limit_;
    std::chrono::milliseconds limitLength_{0};
    bool finished_ = false;
};

// Newer portals (1.19 and later) let a program outside a sandbox name its desktop id on
// a connection, so that the user's decisions are kept for it rather than for every such
// program; it must be the first thing said to the portal on that connection. Older
// portals do not know the call, which changes nothing. `then` runs once the portal has
// answered (or `limit` has passed), from the event loop.
void namePortalApp(QDBusConnection bus, const QString& appId, std::chrono::milliseconds limit,
                   QObject* context, std::function<void()> then);

// The Request path a portal uses for `token` on this connection.
QString portalRequestPath(const QDBusConnection& bus, const QString& token);
// A handle token that no other request of this process uses.
QString nextPortalToken();

}  // namespace kb::shell
