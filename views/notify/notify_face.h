#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "shell_client/shell_client.h"
#include "views/notify/upload_card.h"

namespace kb::views {

namespace cloud {
class NotificationCenter;
}

// The face of the upload notification window: nothing while no notification is shown,
// otherwise the compact card filling the window inside an 8-pixel margin. It checks the
// pending notification when its window gains the focus or changes visibility.
class NotifyFace : public QWidget {
    Q_OBJECT
  public:
    NotifyFace(std::unique_ptr<ShellClient> shell, cloud::NotificationCenter& center,
               QWidget* parent = nullptr);

    UploadCard* card() const { return card_; }
    cloud::NotificationCenter& center() { return *center_; }

  protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void refresh();
    void check();

    std::unique_ptr<ShellClient> shell_;
    QPointer<cloud::NotificationCenter> center_;
    QPointer<UploadCard> card_;
};

}  // namespace kb::views
