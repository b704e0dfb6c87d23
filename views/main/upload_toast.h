#pragma once

#include <QPointer>
#include <QWidget>

#include "views/notify/upload_card.h"

namespace kb {
class ShellClient;
}

namespace kb::views {

namespace cloud {
class NotificationCenter;
}

// The upload card as a toast floating 18 pixels from the top and right edges of the
// main face, above everything else, while the main view shows a notification.
class UploadToast : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kInset = 18;
    static constexpr int kWidth = 420;

    UploadToast(ShellClient& shell, cloud::NotificationCenter& center, QWidget* face);

    UploadCard* card() const { return card_; }
    // Follows the face's size.
    void place();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void refresh();

    ShellClient& shell_;
    QPointer<cloud::NotificationCenter> center_;
    QPointer<UploadCard> card_;
};

}  // namespace kb::views
