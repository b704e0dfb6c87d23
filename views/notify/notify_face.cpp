#include "views/notify/notify_face.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kb::views {

NotifyFace::NotifyFace(std::unique_ptr<ShellClient> shell, QWidget* parent)
    : QWidget(parent), shell_(std::move(shell)) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Kestrelbay"));
}

}  // namespace kb::views
