/*
 * Floats the upload card that the notification center currently shows over the main face, always
 * as the topmost child. refresh replaces the card on each shownChanged and hides the toast when
 * nothing is shown. An event filter on the face catches its resizes, so place() keeps the toast in
 * the top-right corner.
 */
#include "views/main/upload_toast.h"

#include <QAccessible>
#include <QEvent>
#include <QVBoxLayout>

#include "views/common/cloud/notifications.h"
#include "views/notify/upload_card.h"

namespace kb::views {

UploadToast::UploadToast(ShellClient& shell, cloud::NotificationCenter& center, QWidget* face)
    : QWidget(face), shell_(shell), center_(&center) {
    setObjectName("uploadToast");
    // Announced as a status, without interrupting what is being read.
    setAccessibleName("Upload status");
    setAccessibleDescription("Status");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Filters events of the parent face, not of the toast, so that the face's resizes reach
    // eventFilter.
    face->installEventFilter(this);
    connect(&center, &cloud::NotificationCenter::shownChanged, this, &UploadToast::refresh);
    refresh();
}

bool UploadToast::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

void UploadToast::place() {
    auto* face = parentWidget();
    // For a face 300 pixels wide, the width is min(420, 264) = 264 and x is 300 - 18 - 264 = 18. A
    // face narrower than 36 pixels makes the width negative, so it is clamped to 0.
    const int width = std::min(kWidth, face->width() - 2 * kInset);
    const int height = card_ ? card_->sizeHint().height() : 0;
    setGeometry(face->width() - kInset - width, kInset, std::max(width, 0), height);
    raise();
}

void UploadToast::refresh() {
    if (card_) {
        // Hidden at once so the old card vanishes now; the event loop deletes it later.
        card_->hide();
        card_->deleteLater();
        card_ = nullptr;
    }
    if (!center_ || !center_->shown()) {
        hide();
        return;
    }
    card_ = new UploadCard(*center_->shown(), shell_, *center_, this);
    layout()->addWidget(card_);
    place();
    show();
    raise();
    // Tells assistive technology that the toast has appeared, since it shows without taking the
    // focus.
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

}  // namespace kb::views
