/*
 * Puts a scripted desktop portal and a scripted KWin screenshot service on the session bus, each
 * on a named connection of its own, so that code under test talks to them as it would to the real
 * services. Both are QDBusVirtualObjects: Qt hands every call at their registered paths to
 * handleMessage, which records the call and either answers it at once or, for portal methods of a
 * listed interface, replies with a Request path and passes the request to the test's handler. The
 * test answers later through respond, signal or describe, which all send on the same connection.
 * ready() is true only when the connection, object paths and service names all registered; the
 * destructors undo these and drop the named connection.
 */
#include "fake_portal.h"

#include <unistd.h>

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QMetaType>

namespace kb::shell::testing {

namespace {

const QString kPortalName = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kStoreName = QStringLiteral("org.freedesktop.impl.portal.PermissionStore");
const QString kStorePath = QStringLiteral("/org/freedesktop/impl/portal/PermissionStore");
// Both the constructor and the destructor use this name, so disconnecting by it closes exactly the
// connection the fake opened.
const QString kConnectionName = QStringLiteral("fake-portal");

// Turns a unique bus name into one element of a Request path by dropping the leading colon and
// replacing dots with underscores, because object path elements allow neither character. For
// example, ":1.42" becomes "1_42".
QString senderPart(QString sender) {
    if (sender.startsWith(QLatin1Char(':'))) sender.remove(0, 1);
    return sender.replace(QLatin1Char('.'), QLatin1Char('_'));
}

}  // namespace

FakePortal::FakePortal()
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnectionName)) {
    // The && chain stops at the first failure, which leaves the later steps undone and ready_
    // false. SubPath lets this object also receive calls on the Request objects under the portal
    // path, while the store path is matched exactly.
    ready_ = bus_.isConnected() &&
             bus_.registerVirtualObject(kPortalPath, this, QDBusConnection::SubPath) &&
             bus_.registerVirtualObject(kStorePath, this) && bus_.registerService(kPortalName) &&
             bus_.registerService(kStoreName);
}

FakePortal::~FakePortal() {
    bus_.unregisterService(kPortalName);
    bus_.unregisterService(kStoreName);
    // UnregisterTree matches the SubPath registration, so the Request sub-paths are removed as
    // well.
    bus_.unregisterObject(kPortalPath, QDBusConnection::UnregisterTree);
    bus_.unregisterObject(kStorePath);
    QDBusConnection::disconnectFromBus(kConnectionName);
}

void FakePortal::respond(const Request& request, uint code, const QVariantMap& results) {
    // The signal is targeted at the caller's name only, on the Request path handed out earlier,
    // and carries the response code and the results dictionary as its two arguments.
    QDBusMessage response = QDBusMessage::createTargetedSignal(
        request.sender, request.path, QStringLiteral("org.freedesktop.portal.Request"),
        QStringLiteral("Response"));
    response << code << results;
    bus_.send(response);
}

void FakePortal::signal(const QString& sender, const QString& interface, const QString& name,
                        const QVariantList& arguments) {
    // Unlike respond, this is emitted from the portal object path itself rather than from a
    // Request path.
    QDBusMessage message = QDBusMessage::createTargetedSignal(sender, kPortalPath, interface, name);
    message.setArguments(arguments);
    bus_.send(message);
}

void FakePortal::lookUpPermission(const QDBusMessage& message) {
    // NotFound is returned both when the test set no permissions and when any table other than
    // "screenshot" is asked for; the resource argument is not checked.
    if (!screenshotPermissions || message.arguments().value(0).toString() != "screenshot") {
        bus_.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                           QStringLiteral("No entry for screenshot")));
        return;
    }
    // The table is marshalled entry by entry as a D-Bus dictionary of string to string list; the
    // reply's second argument is a variant wrapping 0u.
    QDBusArgument table;
    table.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QStringList>());
    for (const auto& [app, permissions] : *screenshotPermissions) {
        table.beginMapEntry();
        table << app << permissions;
        table.endMapEntry();
    }
    table.endMap();
    QDBusMessage reply = message.createReply();
    reply << QVariant::fromValue(table) << QVariant::fromValue(QDBusVariant(QVariant(0u)));
    bus_.send(reply);
}

bool FakePortal::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
    const QString interface = message.interface();
    const QString method = message.member();
    // Calls are recorded before dispatch, so refused and unknown calls also appear in calls.
    calls << interface + QLatin1Char('.') + method;
    // The permission store is matched by path and method name only; its interface is not looked
    // at.
    if (message.path() == kStorePath && method == QStringLiteral("Lookup")) {
        lookUpPermission(message);
        return true;
    }
    if (interface == QStringLiteral("org.freedesktop.portal.Request") &&
        method == QStringLiteral("Close")) {
        // Close is recorded and acknowledged on any Request path, whether or not that request was
        // ever handed out.
        closedRequests.push_back(message.path());
        bus_.send(message.createReply());
        return true;
    }
    if (interface == QStringLiteral("org.freedesktop.DBus.Properties") &&
        method == QStringLiteral("Get")) {
        // Get answers with the version of an interface listed in versions, and any other interface
        // or property name gets InvalidArgs. For example,
        // versions["org.freedesktop.portal.Screenshot"] = 2 answers Get(Screenshot, "version")
        // with variant 2.
        const QString asked = message.arguments().value(0).toString();
        const auto found = versions.find(asked);
        if (found == versions.end() || message.arguments().value(1).toString() != "version") {
            bus_.send(message.createErrorReply(
                QDBusError::InvalidArgs, QStringLiteral("No such interface “%1”").arg(asked)));
            return true;
        }
        QDBusMessage reply = message.createReply();
        reply << QVariant::fromValue(QDBusVariant(QVariant(found->second)));
        bus_.send(reply);
        return true;
    }
    // With offersRegistry off, the caller sees UnknownInterface; with it on, any Registry method
    // gets an empty reply.
    if (interface == QStringLiteral("org.freedesktop.host.portal.Registry")) {
        if (!offersRegistry) {
            bus_.send(message.createErrorReply(QDBusError::UnknownInterface,
                                               QStringLiteral("No such interface")));
        } else {
            bus_.send(message.createReply());
        }
        return true;
    }
    // Past this point the call is a method of a listed interface; the method name itself is not
    // checked.
    if (!versions.count(interface)) {
        bus_.send(message.createErrorReply(
            QDBusError::UnknownMethod, QStringLiteral("No such interface “%1” on object at path %2")
                                           .arg(interface, message.path())));
        return true;
    }
    Request request;
    request.interface = interface;
    request.method = method;
    request.sender = message.service();
    request.arguments = message.arguments();
    // The last argument is taken as the options dictionary. A handle_token in it names the
    // Request; without one, the fake numbers its own as fake1, fake2 and so on for each
    // FakePortal.
    const QVariantMap options =
        qdbus_cast<QVariantMap>(request.arguments.value(request.arguments.size() - 1));
    const QString token = options.value(QStringLiteral("handle_token")).toString();
    // For example, sender ":1.7" with token "kb3" gives
    // /org/freedesktop/portal/desktop/request/1_7/kb3.
    request.path = kPortalPath + QStringLiteral("/request/") + senderPart(request.sender) +
                   QLatin1Char('/') +
                   (token.isEmpty() ? QStringLiteral("fake%1").arg(++nextHandle_) : token);
    requests.push_back(request);
    // The reply carrying the path goes out before the handler runs, so a handler that responds at
    // once still sends its Response after the caller has its path. A method with no handler is
    // left unanswered.
    QDBusMessage reply = message.createReply();
    reply << QVariant::fromValue(QDBusObjectPath(request.path));
    bus_.send(reply);
    if (auto handler = handlers.find(method); handler != handlers.end()) handler->second(request);
    return true;
}

// An empty description: nothing may depend on introspecting the fake.
QString FakePortal::introspect(const QString&) const {
    return {};
}

}  // namespace kb::shell::testing

namespace kb::shell::testing {

namespace {
const QString kKWinConnection = QStringLiteral("fake-kwin");
const QString kKWinPath = QStringLiteral("/org/kde/KWin/ScreenShot2");
}  // namespace

FakeKWin::FakeKWin()
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kKWinConnection)) {
    // This is a single exact path with no SubPath, plus the service org.kde.KWin; any failed step
    // leaves ready_ false.
    ready_ = bus_.isConnected() && bus_.registerVirtualObject(kKWinPath, this) &&
             bus_.registerService(QStringLiteral("org.kde.KWin"));
}

FakeKWin::~FakeKWin() {
    bus_.unregisterService(QStringLiteral("org.kde.KWin"));
    bus_.unregisterObject(kKWinPath);
    QDBusConnection::disconnectFromBus(kKWinConnection);
}

void FakeKWin::describe(const Capture& capture, const QVariantMap& results) {
    // Replies to the stored CaptureScreen call, whose reply was delayed in handleMessage, with the
    // description map as its only argument.
    QDBusMessage reply = capture.call.createReply();
    reply << results;
    bus_.send(reply);
}

bool FakeKWin::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
    // Every method other than CaptureScreen is refused, whatever its interface.
    if (message.member() != QStringLiteral("CaptureScreen")) {
        bus_.send(
            message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method")));
        return true;
    }
    // A delayed reply stops Qt from answering on return, so that describe or the test's own error
    // reply can answer later.
    message.setDelayedReply(true);
    Capture capture;
    capture.output = message.arguments().value(0).toString();
    capture.options = qdbus_cast<QVariantMap>(message.arguments().value(1));
    const auto pipe = message.arguments().value(2).value<QDBusUnixFileDescriptor>();
    // dup gives the Capture a descriptor of its own that outlives the message argument, and
    // whoever takes the Capture must close it. With no onCapture the copy is closed at once and
    // the call gets no reply.
    capture.fd = ::dup(pipe.fileDescriptor());
    capture.call = message;
    outputs.push_back(capture.output);
    options.push_back(capture.options);
    if (onCapture) {
        onCapture(capture);
    } else {
        ::close(capture.fd);
    }
    return true;
}

}  // namespace kb::shell::testing
