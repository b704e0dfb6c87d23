#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace kb::shell::testing {

// A desktop portal of the test's own on a private session bus (dbus-run-session with
// tests/support/private-session-bus.conf): org.freedesktop.portal.Desktop with the
// Screenshot and GlobalShortcuts interfaces and the Request objects, and the
// permission store. It answers as the test tells it, and records what it was asked.
class FakePortal final : public QDBusVirtualObject {
  public:
    // A request as the portal got it: its Request path and the caller's bus name.
    struct Request {
        QString interface;
        QString method;
        QString path;
        QString sender;
        QVariantList arguments;
    };
    // What the portal does with a request; the default answers nothing (a portal that
    // never answers).
    using Handler = std::function<void(const Request& request)>;

    FakePortal();
    ~FakePortal() override;

    bool ready() const { return ready_; }
    QDBusConnection& bus() { return bus_; }

    // Which interfaces exist ("org.freedesktop.portal.Screenshot" ...), with versions.
    std::map<QString, uint> versions;
    // Registry.Register (newer portals) is offered.
    bool offersRegistry = false;
    // The permission store's table "screenshot", resource "screenshot": app id to
    // permissions; none: the store knows no such entry.
    std::optional<std::map<QString, QStringList>> screenshotPermissions;

    std::map<QString, Handler> handlers;  // by method name
    std::vector<Request> requests;
    std::vector<QString> closedRequests;
    // Every method called, "Interface.Method", in order.
    QStringList calls;

    // Sends a Request's Response to its caller.
    void respond(const Request& request, uint code, const QVariantMap& results = {});
    // Emits a signal of the portal object to one caller.
    void signal(const QString& sender, const QString& interface, const QString& name,
                const QVariantList& arguments);

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString& path) const override;

  private:
    void lookUpPermission(const QDBusMessage& message);

    QDBusConnection bus_;
    bool ready_ = false;
    int nextHandle_ = 0;
};

}  // namespace kb::shell::testing

namespace kb::shell::testing {

// KWin's screenshot interface of the test's own (org.kde.KWin, ScreenShot2): each
// CaptureScreen is handed to `onCapture` with the write end of the caller's pipe.
class FakeKWin final : public QDBusVirtualObject {
  public:
    struct Capture {
        QString output;
        QVariantMap options;
        int fd = -1;  // the write end, ours to close
        QDBusMessage call;
    };
    FakeKWin();
    ~FakeKWin() override;
    bool ready() const { return ready_; }
    QDBusConnection& bus() { return bus_; }

    std::function<void(Capture&)> onCapture;
    std::vector<QString> outputs;
    std::vector<QVariantMap> options;

    // Answers a capture with KWin's description of the picture.
    void describe(const Capture& capture, const QVariantMap& results);

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString&) const override { return {}; }

  private:
    QDBusConnection bus_;
    bool ready_ = false;
};

}  // namespace kb::shell::testing
