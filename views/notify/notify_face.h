#pragma once

#include <QWidget>
#include <memory>

#include "shell_client/shell_client.h"

namespace kb::views {

// The face of the upload notification window.
class NotifyFace : public QWidget {
    Q_OBJECT
  public:
    explicit NotifyFace(std::unique_ptr<ShellClient> shell, QWidget* parent = nullptr);

  private:
    std::unique_ptr<ShellClient> shell_;
};

}  // namespace kb::views
