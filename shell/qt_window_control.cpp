#include "shell/qt_window_control.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <cmath>

#include "shell/platform_window.h"
#include "shell/window_sequences.h"

namespace kb::shell {

QtWindowControl::QtWindowControl(QWidget* window, MonitorList monitors)
    : window_(window), monitors_(std::move(monitors)) {}

Status QtWindowControl::alive() const {
    if (!window_) return fail("The window no longer exists");
    return {};
}

double QtWindowControl::devicePixelRatio() const {
    return window_ ? window_->devicePixelRatioF() : 1.0;
}

Status QtWindowControl::changeFlag(Qt::WindowType flag, bool on) {
    if (window_->windowFlags().testFlag(flag) == on) return {};
    const bool wasVisible = window_->isVisible();
    window_->setWindowFlag(flag, on);
    if (!wasVisible) return {};
    // Changing a flag recreates the native window, which loses its taskbar hint.
    window_->show();
    if (skipTaskbar_) return applySkipTaskbar(window_, true);
    return {};
}

Status QtWindowControl::hide() {
    if (auto s = alive(); !s) return s;
    if (window_->isVisible() && !window_->isFullScreen() && !window_->isMinimized())
        placeWhenHidden_ = window_->geometry().topLeft();
    window_->hide();
    return {};
}

Status QtWindowControl::show() {
    if (auto s = alive(); !s) return s;
    if (placeWhenHidden_ && !window_->isVisible() && !window_->isFullScreen()) {
        // Through the native window: moving the widget to where Qt believes it already
        // is would not tell the window manager anything.
        if (QWindow* native = window_->windowHandle())
            native->setPosition(*placeWhenHidden_);
        else
            window_->move(*placeWhenHidden_);
    }
    placeWhenHidden_.reset();
    window_->show();
    if (exactPosition_) {
        const QPoint at = *exactPosition_;
        exactPosition_.reset();
        (void)applyPhysicalPosition(window_, at.x(), at.y());
    }
    if (skipTaskbar_) return applySkipTaskbar(window_, true);
    return {};
}

Status QtWindowControl::unminimize() {
    if (auto s = alive(); !s) return s;
    if (window_->windowState() & Qt::WindowMinimized) {
        window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    }
    return {};
}

Status QtWindowControl::focus() {
    if (auto s = alive(); !s) return s;
    window_->raise();
    window_->activateWindow();
    return {};
}

Status QtWindowControl::setDecorations(bool on) {
    if (auto s = alive(); !s) return s;
    return changeFlag(Qt::FramelessWindowHint, !on);
}

Status QtWindowControl::setAlwaysOnTop(bool on) {
    if (auto s = alive(); !s) return s;
    return changeFlag(Qt::WindowStaysOnTopHint, on);
}

Status QtWindowControl::setFullscreen(bool on) {
    if (auto s = alive(); !s) return s;
    Qt::WindowStates state = window_->windowState();
    state.setFlag(Qt::WindowFullScreen, on);
    window_->setWindowState(state);
    return {};
}

Status QtWindowControl::setSkipTaskbar(bool on) {
    if (auto s = alive(); !s) return s;
    skipTaskbar_ = on;
    return applySkipTaskbar(window_, on);
}

Status QtWindowControl::setSize(int width, int height) {
    if (auto s = alive(); !s) return s;
    const double dpr = devicePixelRatio();
    const QSize logical(int(std::lround(width / dpr)), int(std::lround(height / dpr)));
    if (window_->minimumSize() == window_->maximumSize()) {
        window_->setFixedSize(logical);
    } else {
        window_->resize(logical);
    }
    return {};
}

namespace {

// Qt keeps each screen's top-left at its physical position and scales only what lies
// beyond it, so a physical point maps to logical through the screen that holds it.
QRect physicalGeometry(const QScreen* screen, const std::vector<MonitorGeometry>& monitors) {
    const QRect g = screen->geometry();
    const MonitorGeometry m =
        physicalMonitor(g.x(), g.y(), g.width(), g.height(), screen->devicePixelRatio(), monitors);
    return {m.x, m.y, m.width, m.height};
}

// Where Qt puts the native window for a logical position on `screen`.
QPoint nativeFromLogical(const QPoint& logical, const QScreen* screen) {
    const QPoint origin = screen->geometry().topLeft();
    const double dpr = screen->devicePixelRatio();
    const QPoint offset = logical - origin;
    return origin + QPoint(int(std::lround(offset.x() * dpr)), int(std::lround(offset.y() * dpr)));
}

}  // namespace

Status QtWindowControl::setPosition(int x, int y) {
    if (auto s = alive(); !s) return s;
    const QPoint physical(x, y);
    const std::vector<MonitorGeometry> monitors =
        monitors_ ? monitors_() : std::vector<MonitorGeometry>{};
    const QScreen* screen = window_->screen();
    for (const QScreen* candidate : QGuiApplication::screens()) {
        if (physicalGeometry(candidate, monitors).contains(physical)) screen = candidate;
    }
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
    const double dpr = screen ? screen->devicePixelRatio() : 1.0;
    const QPoint offset = physical - origin;
    const QPoint logical =
        origin + QPoint(int(std::lround(offset.x() / dpr)), int(std::lround(offset.y() / dpr)));
    placeWhenHidden_.reset();
    exactPosition_.reset();
    window_->move(logical);
    // At a fractional scale not every physical point has a logical one; the native window
    // is then put on the exact point itself.
    if (!screen || nativeFromLogical(logical, screen) == physical) return {};
    if (!window_->isVisible()) exactPosition_ = physical;
    return applyPhysicalPosition(window_, x, y);
}

Result<std::optional<MonitorGeometry>> QtWindowControl::currentMonitor() {
    if (auto s = alive(); !s) return std::move(s).takeError();
    QScreen* screen = window_->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return std::optional<MonitorGeometry>();
    const QRect g =
        physicalGeometry(screen, monitors_ ? monitors_() : std::vector<MonitorGeometry>{});
    return std::optional<MonitorGeometry>(MonitorGeometry{g.x(), g.y(), g.width(), g.height()});
}

}  // namespace kb::shell
