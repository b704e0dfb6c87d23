#pragma once

#include <QObject>
#include <QString>

namespace kb::shell {

// A short message through the desktop's notification service
// (org.freedesktop.Notifications), for what the user must hear of while no window of the
// program is open (a capture that the desktop refused). The next one replaces the one
// still on screen. Asynchronous: a missing service holds up nothing.
class DesktopNotice final : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    void show(const QString& summary, const QString& body);

  private:
    uint shownId_ = 0;
};

}  // namespace kb::shell
