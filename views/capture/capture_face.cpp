#include "views/capture/capture_face.h"

#include <QPainter>

namespace kb::views {

CaptureFace::CaptureFace(std::unique_ptr<ShellClient> shell, QWidget* parent)
    : QWidget(parent), shell_(std::move(shell)) {
    load();
}

QCoro::Task<> CaptureFace::load() {
    auto displays = co_await shell_->listDisplays();
    if (displays) displays_ = std::move(*displays);
}

void CaptureFace::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor("#05070a"));
}

}  // namespace kb::views
