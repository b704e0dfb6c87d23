#pragma once

#include <QWidget>

#include <QCoroTask>
#include <memory>
#include <optional>
#include <vector>

#include "views/common/shell_client.h"

namespace kb::views {

// The face of the capture window.
class CaptureFace : public QWidget {
    Q_OBJECT
public:
    explicit CaptureFace(std::unique_ptr<ShellClient> shell, QWidget* parent = nullptr);

    ShellClient& shell() { return *shell_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> load();

    std::unique_ptr<ShellClient> shell_;
    std::optional<std::vector<DisplayInfo>> displays_;
};

}  // namespace kb::views
