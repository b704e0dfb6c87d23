#include "views/common/cloud/notifications.h"

#include <QCoroTimer>
#include <QPointer>

#include "shell_client/shell_client.h"
#include "views/common/local_state.h"
#include "views/common/store_keys.h"

namespace kb::views::cloud {

NotificationCenter::NotificationCenter(ShellClient& shell, LocalStore& store, QObject* parent)
    : QObject(parent), shell_(shell), store_(store) {
    hideTimer_.setSingleShot(true);
    hideTimer_.setInterval(kHideDelay);
    hideTimer_.setTimerType(Qt::PreciseTimer);
    connect(&hideTimer_, &QTimer::timeout, this, &NotificationCenter::expire);
}

bool NotificationCenter::isNotifyView() const {
    return shell_.windowLabel() == "notify";
}

GuardedTask NotificationCenter::deliver(UploadNotification notification) {
    (void)writePendingNotification(store_, notification);
    const std::string& label = shell_.windowLabel();
    if (label == "main") show(notification);
    if (isNotifyView()) co_return;
    const json::Value payload = toJson(notification);
    if (label == "capture") (void)shell_.emitTo("main", events::kUploadNotification, payload);
    (void)shell_.emitTo("notify", events::kUploadNotification, payload);
    co_await QCoro::sleepFor(windowDelay_);
    (void)co_await shell_.showUploadNotificationWindow();
}

void NotificationCenter::show(const UploadNotification& notification) {
    shownKey_ = notification.identityKey();
    shown_ = notification;
    hideTimer_.stop();
    if (isNotifyView()) shell_.showUploadNotificationWindow();
    hideTimer_.start();
    emit shownChanged();
}

void NotificationCenter::expire() {
    // A newer record that came while this card was shown takes its place in the notify
    // window at once: the window stays where it is instead of going and coming back.
    std::optional<UploadNotification> newer = newerPending();
    if (newer && isNotifyView()) {
        show(*newer);
        return;
    }
    clear();
    if (!newer) (void)removePendingNotification(store_);
    if (isNotifyView()) shell_.hideUploadNotificationWindow();
}

void NotificationCenter::dismiss() {
    hideTimer_.stop();
    // The record that goes is the one shown; a newer one stays for the notify view.
    const bool newer = newerPending().has_value();
    clear();
    if (!newer) (void)removePendingNotification(store_);
    if (isNotifyView()) shell_.hideUploadNotificationWindow();
}

std::optional<UploadNotification> NotificationCenter::newerPending() const {
    std::optional<UploadNotification> pending = readPendingNotification(store_);
    if (pending && pending->identityKey() == shownKey_) return std::nullopt;
    return pending;
}

void NotificationCenter::clear() {
    const bool had = shown_.has_value();
    shown_.reset();
    shownKey_.clear();
    if (had) emit shownChanged();
}

void NotificationCenter::start() {
    QPointer self(this);
    // The shell refuses the notify view; it learns of records through the pending key.
    (void)shell_.listen(events::kUploadNotification, [self](const json::Value& payload) {
        if (!self) return;
        if (auto record = uploadNotificationFromJson(payload)) self->show(*record);
    });
    if (isNotifyView()) {
        checkPending();
        // Every view of the program writes through this one store. The check runs after
        // the writer's step is over, as the poll it replaces did.
        pendingWatch_ = store_.watch(std::string(keys::kPendingUploadNotification), [this] {
            QMetaObject::invokeMethod(this, &NotificationCenter::checkPending,
                                      Qt::QueuedConnection);
        });
    }
}

void NotificationCenter::checkPending() {
    std::optional<UploadNotification> pending = readPendingNotification(store_);
    if (pending && pending->identityKey() != shownKey_) show(*pending);
}

}  // namespace kb::views::cloud
