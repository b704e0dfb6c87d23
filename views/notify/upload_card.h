#pragma once

#include <QFrame>
#include <QPointer>
#include <QTimer>

#include "views/common/guarded_task.h"
#include "views/common/upload_notification.h"

class QLabel;
class QPushButton;

namespace kb {
class ShellClient;
}

namespace kb::views {

namespace cloud {
class NotificationCenter;
}

// The card of one upload notification: preview, texts, and Copy / Open / Dismiss. With
// a share link the whole card is a button that opens it. Compact in the notify window,
// where it fills the window; a toast in the main face.
class UploadCard : public QFrame {
    Q_OBJECT
  public:
    static constexpr int kCopiedMs = 1800;

    UploadCard(const UploadNotification& notification, ShellClient& shell,
               cloud::NotificationCenter& center, QWidget* parent = nullptr);

    const UploadNotification& notification() const { return notification_; }
    QPushButton* copyButton() const { return copy_; }
    QPushButton* openButton() const { return open_; }  // null without a share link
    QPushButton* dismissButton() const { return dismiss_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* valueLabel() const { return value_; }
    QLabel* metaLabel() const { return meta_; }
    QLabel* previewLabel() const { return preview_; }
    bool copied() const { return copied_; }
    // What a click on the card does: opens the share link, when there is one.
    void activate();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void openLink();
    void copyValue();
    void setHovered(bool hovered);
    // The tick shows only if the card is still there once the copy has been made.
    GuardedTask copyAndTick(std::string value);
    void showCopied(bool copied);

    UploadNotification notification_;
    ShellClient& shell_;
    QPointer<cloud::NotificationCenter> center_;
    QLabel* preview_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* value_ = nullptr;
    QLabel* meta_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPushButton* open_ = nullptr;
    QPushButton* dismiss_ = nullptr;
    QTimer copiedTimer_;
    bool copied_ = false;
};

}  // namespace kb::views
