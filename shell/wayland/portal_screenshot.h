#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>

#include "codec/result.h"
#include "shell/wayland/portal_screenshot_options.h"

namespace kb::shell {

// Pictures of the whole desktop from the desktop portal's Screenshot interface, taken
// without a dialog (interactive=false). Every call answers from the event loop within
// its time limit; the interface never waits for it.
class PortalScreenshot final : public QObject {
    Q_OBJECT
  public:
    using Done = std::function<void(Result<QImage>)>;

    // `bus` is a connection of the program's own to the session bus: on newer portals
    // the program names itself on it before its first request.
    PortalScreenshot(QDBusConnection bus, PortalScreenshotOptions options,
                     QObject* parent = nullptr);

    // The whole desktop, all outputs in one picture as the portal makes it. A failure is
    // one message that says what to do.
    void take(Done done);
    // Starts the portal (it starts on demand, which costs the first capture up to a
    // second) without asking it for anything.
    void warmUp();

  private:
    enum class Permission { Allowed, Refused, Undecided };
    void lookUpPermission(std::function<void(Permission)> then);
    void request(Permission permission, Done done);
    void registerOnce(std::function<void()> then);
    QString refusalAdvice() const;

    QDBusConnection bus_;
    PortalScreenshotOptions options_;
    bool registered_ = false;
    bool warmed_ = false;
};

// Whether `path` lies inside one of `places` (after following links).
bool inTemporaryPlace(const QString& path, const QStringList& places);
QStringList defaultTemporaryPlaces();

}  // namespace kb::shell
