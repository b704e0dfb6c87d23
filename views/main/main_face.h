#pragma once

#include <QCoroTask>
#include <QLabel>
#include <QWidget>
#include <memory>

#include "shell_client/shell_client.h"

namespace kb::views {

// The face of the main window.
class MainFace : public QWidget {
    Q_OBJECT
  public:
    explicit MainFace(std::unique_ptr<ShellClient> shell, QWidget* parent = nullptr);

    ShellClient& shell() { return *shell_; }
    QString statusText() const { return status_->text(); }

  private:
    QCoro::Task<> load();

    std::unique_ptr<ShellClient> shell_;
    QLabel* displays_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace kb::views
