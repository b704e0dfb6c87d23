#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <string>

#include "codec/image.h"

namespace kb::shell {

// KDE Plasma's own screenshot interface (org.kde.KWin.ScreenShot2): one output in its
// physical pixels, raw, through a pipe. KWin hands it only to a program whose installed
// desktop entry lists the interface in X-KDE-DBUS-Restricted-Interfaces.
class KWinScreenShot final : public QObject {
    Q_OBJECT
  public:
    struct Outcome {
        enum class Kind {
            Captured,
            NotOffered,  // no KWin, or a KWin without the interface
            Refused,     // KWin does not hand it to this program
            Failed,      // anything else: `message` says what
        };
        Kind kind = Kind::Failed;
        CapturedFrame frame;
        std::string message;
    };
    using Done = std::function<void(Outcome)>;

    KWinScreenShot(QDBusConnection bus, std::chrono::milliseconds limit, QObject* parent = nullptr);

    // The output named `output` (its wl_output name), without the pointer. `done` is
    // called once, from the event loop, within the time limit.
    void captureScreen(const QString& output, Done done);

  private:
    QDBusConnection bus_;
    std::chrono::milliseconds limit_;
};

}  // namespace kb::shell
