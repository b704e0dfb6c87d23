/*
 * Hosts one view in a margin-free layout inside a top-level window set up from its WindowSpec.
 * Closing is handed to a handler instead of closing the window, and each show clamps the minimum
 * size to the screen's available area.
 */
#include "shell/shell_window.h"

#include <QCloseEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace kb::shell {

ShellWindow::ShellWindow(const WindowSpec& spec) : spec_(spec) {
    setObjectName(QString::fromUtf8(spec.label.data(), int(spec.label.size())));
    setWindowTitle(QString::fromUtf8(spec.title.data(), int(spec.title.size())));
    resize(spec.initialSize.width, spec.initialSize.height);
    if (spec.minimumSize) setMinimumSize(spec.minimumSize->width, spec.minimumSize->height);
    // A fixed size replaces any minimum set just above, which is why fitMinimumToScreen skips
    // windows that are not resizable.
    if (!spec.resizable) setFixedSize(spec.initialSize.width, spec.initialSize.height);
    if (spec.transparent) setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void ShellWindow::setView(QWidget* view) {
    if (view_) {
        layout()->removeWidget(view_);
        view_->deleteLater();
    }
    view_ = view;
    if (view_) layout()->addWidget(view_);
}

void ShellWindow::showEvent(QShowEvent* event) {
    fitMinimumToScreen();
    QWidget::showEvent(event);
}

void ShellWindow::fitMinimumToScreen() {
    if (!spec_.minimumSize || !spec_.resizable) return;
    QSize minimum(spec_.minimumSize->width, spec_.minimumSize->height);
    // For example, a 1200x800 minimum on a screen with 1280x700 available becomes 1200x700; with
    // no screen yet the spec's minimum stands.
    if (const QScreen* shown = screen()) minimum = minimum.boundedTo(shown->availableSize());
    setMinimumSize(minimum);
}

void ShellWindow::closeEvent(QCloseEvent* event) {
    // The event is ignored so Qt never closes the window itself; with no handler set, closing does
    // nothing.
    event->ignore();
    if (closeHandler_) closeHandler_();
}

}  // namespace kb::shell
