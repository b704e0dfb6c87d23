#pragma once

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <optional>
#include <string>

#include "views/common/guarded_task.h"
#include "views/common/local_store.h"
#include "views/common/upload_notification.h"

namespace kb {
class ShellClient;
}

namespace kb::views {
namespace cloud {

// One view's upload notification: delivery after an upload, the shown card with its
// hide timer, dismissal, and in the notify view the watch on the pending record (that
// view may not listen for the shell's events).
class NotificationCenter : public QObject {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kHideDelay{7000};
    static constexpr std::chrono::milliseconds kWindowDelay{160};

    NotificationCenter(ShellClient& shell, LocalStore& store, QObject* parent = nullptr);

    // Stores the record as pending, shows it here in the main view, tells the other
    // views and shows the notify window. Failures along the way are ignored.
    GuardedTask deliver(UploadNotification notification);

    void show(const UploadNotification& notification);
    void dismiss();

    // The main and capture views listen for the event; the notify view checks the
    // pending record now and then whenever it is written, without waking in between.
    void start();
    // Shows a valid pending record that is not the one shown (notify view).
    void checkPending();

    const std::optional<UploadNotification>& shown() const { return shown_; }
    const std::string& shownKey() const { return shownKey_; }
    const QTimer& hideTimer() const { return hideTimer_; }
    bool isNotifyView() const;

    // Tests shorten the waits.
    void setHideDelay(std::chrono::milliseconds delay) { hideTimer_.setInterval(delay); }
    void setWindowDelay(std::chrono::milliseconds delay) { windowDelay_ = delay; }

  signals:
    void shownChanged();

  private:
    // The card's time is up.
    void expire();
    // A valid pending record other than the shown one.
    std::optional<UploadNotification> newerPending() const;
    void clear();

    ShellClient& shell_;
    LocalStore& store_;
    std::optional<UploadNotification> shown_;
    std::string shownKey_;
    QTimer hideTimer_;
    LocalStore::KeyWatch pendingWatch_;
    std::chrono::milliseconds windowDelay_ = kWindowDelay;
};

}  // namespace cloud
}  // namespace kb::views
