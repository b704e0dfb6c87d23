/*
 * Carries out portal calls that answer through a Request object, plus a few helpers around them.
 * start makes a self-deleting PortalRequest, subscribes to Response on the path predicted from the
 * bus name and handle token, sends the call, and arms a precise single-shot timer for the limit.
 * Whichever comes first reaches finish, which acts only once: a Response, a call error or the
 * timer. finish stops the timer, drops the subscription, schedules deletion and hands the reply to
 * done. replyToError sorts D-Bus errors into the PortalReply outcomes.
 */
#include "shell/wayland/portal_request.h"

#include <QDBusError>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QRandomGenerator>
#include <atomic>

namespace kb::shell {

namespace {

const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

PortalReply failure(PortalReply::Outcome outcome, QString detail) {
    PortalReply reply;
    reply.outcome = outcome;
    reply.detail = std::move(detail);
    return reply;
}

// Maps a failed method call to an outcome, and keeps the bus's message as the detail.
PortalReply replyToError(const QDBusError& error) {
    switch (error.type()) {
        case QDBusError::ServiceUnknown:
            return failure(PortalReply::Outcome::NoPortal, error.message());
        case QDBusError::UnknownInterface:
        case QDBusError::UnknownMethod:
        case QDBusError::UnknownObject:
            return failure(PortalReply::Outcome::NotOffered, error.message());
        case QDBusError::NoReply:
        case QDBusError::Timeout:
        case QDBusError::TimedOut:
            return failure(PortalReply::Outcome::NoAnswer, error.message());
        default:
            break;
    }
    // A portal that could not be started for the call is as good as none.
    if (error.name() == QStringLiteral("org.freedesktop.DBus.Error.Spawn.ChildExited") ||
        error.name().startsWith(QStringLiteral("org.freedesktop.DBus.Error.Spawn."))) {
        return failure(PortalReply::Outcome::NoPortal, error.message());
    }
    return failure(PortalReply::Outcome::CallFailed, error.message());
}

}  // namespace

// Follows the portal's naming rule. A base service ":1.42" with token "t" gives kPortalPath +
// "/request/1_42/t": the leading colon is dropped, and dots become underscores.
QString portalRequestPath(const QDBusConnection& bus, const QString& token) {
    QString sender = bus.baseService();
    if (sender.startsWith(QLatin1Char(':'))) sender.remove(0, 1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

// A random 32-bit number plus a process-wide counter, for example "kestrelbay_<random>_7". The
// atomic counter keeps two tokens made in one process from ever being equal, whatever the random
// part.
QString nextPortalToken() {
    static std::atomic<quint32> counter{0};
    return QStringLiteral("kestrelbay_%1_%2")
        .arg(QRandomGenerator::global()->generate())
        .arg(++counter);
}

void namePortalApp(QDBusConnection bus, const QString& appId, std::chrono::milliseconds limit,
                   QObject* context, std::function<void()> then) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kPortalService, kPortalPath, QStringLiteral("org.freedesktop.host.portal.Registry"),
        QStringLiteral("Register"));
    call << appId << QVariantMap();
    // The watcher is parented to context, so then is never run once context is gone.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, int(limit.count())), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [then = std::move(then)](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         // Runs whether the call succeeded or failed, since an unknown Register
                         // method must not stop the caller.
                         then();
                     });
}

PortalRequest::PortalRequest(QDBusConnection bus, PortalDone done, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), done_(std::move(done)) {
    limit_.setSingleShot(true);
    // The limit is a promise to the user: not a few percent early or late.
    limit_.setTimerType(Qt::PreciseTimer);
    connect(&limit_, &QTimer::timeout, this, &PortalRequest::giveUp);
}

void PortalRequest::start(QDBusConnection bus, const QString& interface, const QString& method,
                          QVariantList arguments, QVariantMap options,
                          std::chrono::milliseconds limit, PortalDone done, QObject* parent) {
    auto* request = new PortalRequest(bus, std::move(done), parent);
    request->limitLength_ = limit;
    // Without a connection no path can be predicted, so the request fails as NoPortal. The
    // zero-delay timer defers done until after start returns.
    if (!bus.isConnected()) {
        // Answered from the event loop all the same, never inside the call.
        QTimer::singleShot(0, request, [request, error = bus.lastError().message()] {
            request->finish(failure(PortalReply::Outcome::NoPortal,
                                    QStringLiteral("no session bus: ") + error));
        });
        return;
    }
    const QString token = nextPortalToken();
    options.insert(QStringLiteral("handle_token"), token);
    // Subscribing before the call goes out means that a Response sent quickly by the portal always
    // finds a listener.
    request->watch(portalRequestPath(bus, token));
    // The options map must be the last argument of every Request-style portal method.
    arguments << options;

    QDBusMessage call =
        QDBusMessage::createMethodCall(kPortalService, kPortalPath, interface, method);
    call.setArguments(arguments);
    request->limit_.start(limit);
    auto* watcher =
        new QDBusPendingCallWatcher(bus.asyncCall(call, int(limit.count()) + 1000), request);
    connect(watcher, &QDBusPendingCallWatcher::finished, request,
            [request](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                // A reply that comes after a Response or giveUp has already ended the request is
                // dropped.
                if (request->finished_) return;
                QDBusPendingReply<QDBusObjectPath> reply = *call;
                if (reply.isError()) {
                    request->finish(replyToError(reply.error()));
                    return;
                }
                // Portals older than handle tokens pick a path of their own.
                const QString path = reply.value().path();
                // Moves the subscription to the path the portal returned. A Response already sent
                // on that path before this point would not be seen.
                if (path != request->path_) request->watch(path);
            });
}

void PortalRequest::watch(const QString& path) {
    // Drops the earlier subscription, so that only one path is ever watched.
    if (!path_.isEmpty()) {
        bus_.disconnect(kPortalService, path_, kRequestInterface, QStringLiteral("Response"), this,
                        SLOT(onResponse(uint, QVariantMap)));
    }
    path_ = path;
    bus_.connect(kPortalService, path_, kRequestInterface, QStringLiteral("Response"), this,
                 SLOT(onResponse(uint, QVariantMap)));
}

void PortalRequest::onResponse(uint code, const QVariantMap& results) {
    PortalReply reply;
    reply.outcome = PortalReply::Outcome::Answered;
    reply.code = code;
    reply.results = results;
    finish(std::move(reply));
}

void PortalRequest::giveUp() {
    if (finished_) return;
    // The portal may still be busy with it (a dialog it shows): it is told to stop.
    QDBusMessage close = QDBusMessage::createMethodCall(kPortalService, path_, kRequestInterface,
                                                        QStringLiteral("Close"));
    bus_.asyncCall(close);
    // Rounds to tenths of a second. 5000 ms gives tenths 50, shown as "5"; 1250 ms gives 13, shown
    // as "1.3".
    const auto tenths = (limitLength_.count() + 50) / 100;
    QString seconds = QString::number(tenths / 10);
    if (tenths % 10) seconds += QLatin1Char('.') + QString::number(tenths % 10);
    finish(failure(PortalReply::Outcome::NoAnswer,
                   QStringLiteral("no answer within %1 s").arg(seconds)));
}

void PortalRequest::finish(PortalReply reply) {
    // Response, the call's error and the timer can each reach this method; only the first one
    // counts.
    if (finished_) return;
    finished_ = true;
    limit_.stop();
    if (!path_.isEmpty()) {
        bus_.disconnect(kPortalService, path_, kRequestInterface, QStringLiteral("Response"), this,
                        SLOT(onResponse(uint, QVariantMap)));
    }
    // done_ is moved out first so it runs at most once. deleteLater keeps the object alive until
    // the event loop, so done still runs on a live request.
    PortalDone done = std::move(done_);
    deleteLater();
    if (done) done(std::move(reply));
}

}  // namespace kb::shell
