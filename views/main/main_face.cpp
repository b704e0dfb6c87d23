#include "views/main/main_face.h"

#include <QVBoxLayout>

#include "kestrelbay/build_config.h"

namespace kb::views {

MainFace::MainFace(std::unique_ptr<ShellClient> shell, QWidget* parent)
    : QWidget(parent), shell_(std::move(shell)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 28, 32, 20);
    auto* title = new QLabel(
        QString::fromUtf8(config::kProductName.data(), int(config::kProductName.size())));
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.8);
    font.setBold(true);
    title->setFont(font);
    auto* version = new QLabel(
        "Version " + QString::fromUtf8(config::kVersion.data(), int(config::kVersion.size())));
    displays_ = new QLabel;
    displays_->setObjectName("displays");
    status_ = new QLabel;
    status_->setObjectName("status");
    layout->addWidget(title);
    layout->addWidget(version);
    layout->addSpacing(12);
    layout->addWidget(displays_);
    layout->addStretch(1);
    layout->addWidget(status_);
    load();
}

QCoro::Task<> MainFace::load() {
    auto displays = co_await shell_->listDisplays();
    if (!displays) {
        displays_->setText("Displays could not be listed");
        co_return;
    }
    QStringList lines;
    for (const DisplayInfo& d : *displays) {
        lines << QString("%1: %2 x %3")
                     .arg(QString::fromStdString(d.name))
                     .arg(d.width)
                     .arg(d.height);
    }
    displays_->setText(lines.join("\n"));
}

}  // namespace kb::views
