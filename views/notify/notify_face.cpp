/*
 * Shows the notification center's current card in the notify window, rebuilding it on every
 * shownChanged. Owns the shell client that the card uses. Publishes the card's state to the shell
 * under "notifyFace". Asks the center to check pending notifications whenever the window is
 * activated, shown or hidden.
 */
#include "views/notify/notify_face.h"

#include <QEvent>
#include <QVBoxLayout>

#include "views/common/cloud/notifications.h"
#include "views/notify/upload_card.h"

namespace kb::views {

NotifyFace::NotifyFace(std::unique_ptr<ShellClient> shell, cloud::NotificationCenter& center,
                       QWidget* parent)
    : QWidget(parent), shell_(std::move(shell)), center_(&center) {
    setObjectName("notifyFace");
    // The page itself draws nothing: the window is transparent around the card.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    connect(&center, &cloud::NotificationCenter::shownChanged, this, &NotifyFace::refresh);

    // The state callback is held by the shell and can run after the face or card is gone. It keeps
    // a guard and then reports shown as false.
    shell_->exposeState("notifyFace", [self = QPointer(this)] {
        json::Value::Object out;
        const UploadCard* card = self ? self->card_.data() : nullptr;
        out.push_back({"shown", card != nullptr});
        if (card) {
            out.push_back({"title", card->notification().title});
            out.push_back({"copyValue", card->notification().copyValue()});
            out.push_back({"hasOpen", card->openButton() != nullptr});
        }
        return json::Value(std::move(out));
    });
    refresh();
}

void NotifyFace::refresh() {
    if (card_) {
        card_->hide();
        card_->deleteLater();
        card_ = nullptr;
    }
    // Unlike the toast, the face itself stays visible with no card; only the card is removed.
    if (!center_ || !center_->shown()) return;
    card_ = new UploadCard(*center_->shown(), *shell_, *center_, this);
    // The region that assistive technology announces.
    card_->setAccessibleName("Kestrelbay upload notification");
    layout()->addWidget(card_);
    card_->show();
}

void NotifyFace::check() {
    if (center_) center_->checkPending();
}

void NotifyFace::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Only gaining activation triggers a check; losing it does not.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) check();
}

void NotifyFace::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Showing and hiding both check, so the center re-evaluates whenever the window's visibility
    // changes.
    check();
}

void NotifyFace::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    check();
}

}  // namespace kb::views
