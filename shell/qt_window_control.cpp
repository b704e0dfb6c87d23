/*
 * Carries out the window commands for one QWidget through Qt. Sizes and positions arrive in
 * physical pixels and are turned into Qt's logical ones through the screen that holds them. The
 * control also follows whether the window is shown, leaving or hidden: hide starts a leave through
 * the platform's LeaveWatch or a zero timer, hasLeft marks the window hidden, and the waiters of
 * whenOffScreen finish one frame later or at their limit. A position saved by hide, an exact
 * position set while hidden, and the skip-taskbar hint are all put back by show.
 */
#include "shell/qt_window_control.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "shell/platform_window.h"
#include "shell/window_sequences.h"

namespace kb::shell {

QtWindowControl::QtWindowControl(QWidget* window, MonitorList monitors, MonitorChoice fullscreenOn)
    : window_(window), monitors_(std::move(monitors)), fullscreenOn_(std::move(fullscreenOn)) {}

QtWindowControl::~QtWindowControl() {
    // Nobody is left waiting: a command that waits on this window still answers.
    timers_.reset();
    for (const auto& waiter : std::exchange(waiters_, {})) waiter->finish();
}

Status QtWindowControl::alive() const {
    if (!window_) return fail("The window no longer exists");
    return {};
}

double QtWindowControl::devicePixelRatio() const {
    return window_ ? window_->devicePixelRatioF() : 1.0;
}

Status QtWindowControl::changeFlag(Qt::WindowType flag, bool on) {
    // No change is wanted, so no native window is recreated.
    if (window_->windowFlags().testFlag(flag) == on) return {};
    const bool wasVisible = window_->isVisible();
    window_->setWindowFlag(flag, on);
    // A hidden window stays hidden. Qt hides a visible widget when its flags change, so this one
    // is shown again.
    if (!wasVisible) return {};
    // Changing a flag recreates the native window, which loses its taskbar hint.
    window_->show();
    if (skipTaskbar_) return applySkipTaskbar(window_, true);
    return {};
}

Status QtWindowControl::hide() {
    if (auto s = alive(); !s) return s;
    // Full-screen and minimized geometry is not remembered, so show leaves placement to Qt in
    // those cases.
    if (window_->isVisible() && !window_->isFullScreen() && !window_->isMinimized())
        placeWhenHidden_ = window_->geometry().topLeft();
    // Only a visible window starts leaving; hiding a hidden one leaves presence_ as it is.
    if (window_->isVisible()) beginLeaving();
    window_->hide();
    return {};
}

void QtWindowControl::beginLeaving() {
    presence_ = Presence::Leaving;
    // The generation lets a report from an earlier hide, or one arriving after show bumped the
    // counter, do nothing.
    const std::uint64_t generation = ++leaveGeneration_;
    auto left = [this, generation] {
        if (generation == leaveGeneration_ && presence_ == Presence::Leaving) hasLeft();
    };
    // The watch is made on the first hide and reused. When makeLeaveWatch returns null, it is
    // tried again on each hide.
    if (!leaveWatch_) leaveWatch_ = makeLeaveWatch(window_);
    if (leaveWatch_) {
        leaveWatch_->watch(left);
    } else {
        // Nothing to follow: gone once the hiding has been sent, when the event loop turns.
        QTimer::singleShot(0, timers_.get(), left);
    }
}

void QtWindowControl::hasLeft() {
    presence_ = Presence::Hidden;
    // Marks the moment the window left, so that whenOffScreen can wait out the rest of one frame
    // for callers that arrive after the report.
    leftAt_.start();
    // One display frame more, for the compositor or the windows below to draw without it.
    for (auto& waiter : waiters_) finishLater(frameInterval(), waiter);
}

std::chrono::milliseconds QtWindowControl::frameInterval() const {
    const QScreen* screen = window_ ? window_->screen() : QGuiApplication::primaryScreen();
    const double rate = screen ? screen->refreshRate() : 0.0;
    // Example: a 144 Hz screen gives lround(6.94) = 7 ms. An unknown rate (0) or one below 20
    // falls back to 60 Hz, which is 17 ms.
    return std::chrono::milliseconds(std::lround(1000.0 / (rate >= 20.0 ? rate : 60.0)));
}

void QtWindowControl::finishLater(std::chrono::milliseconds delay,
                                  std::shared_ptr<OffScreenWaiter> waiter) {
    // The timer lives under timers_ and dies with it. The shared_ptr keeps the waiter valid inside
    // the lambda even after it has been erased from waiters_.
    QTimer::singleShot(delay, timers_.get(), [this, waiter] {
        waiter->finish();
        std::erase(waiters_, waiter);
    });
}

void QtWindowControl::whenOffScreen(std::chrono::milliseconds limit, std::function<void()> done) {
    if (presence_ == Presence::Hidden) {
        const std::chrono::milliseconds frame = frameInterval();
        // Example: with a 17 ms frame and the window gone 5 ms ago, the wait is min(12 ms, limit).
        // A window hidden without a leave report has no valid leftAt_ and counts as off screen at
        // once.
        if (!leftAt_.isValid() || leftAt_.elapsed() >= frame.count()) {
            done();
            return;
        }
        const std::chrono::milliseconds rest(frame.count() - leftAt_.elapsed());
        auto waiter = std::make_shared<OffScreenWaiter>(OffScreenWaiter{std::move(done)});
        waiters_.push_back(waiter);
        finishLater(std::min(rest, limit), waiter);
        return;
    }
    // On the screen or on its way off: the platform's report decides, the limit bounds it.
    auto waiter = std::make_shared<OffScreenWaiter>(OffScreenWaiter{std::move(done)});
    waiters_.push_back(waiter);
    finishLater(limit, waiter);
}

Status QtWindowControl::show() {
    if (auto s = alive(); !s) return s;
    // The position saved by hide is used only while the window is still hidden and not full
    // screen, and it is dropped either way.
    if (placeWhenHidden_ && !window_->isVisible() && !window_->isFullScreen()) {
        // Through the native window: moving the widget to where Qt believes it already
        // is would not tell the window manager anything.
        if (QWindow* native = window_->windowHandle())
            native->setPosition(*placeWhenHidden_);
        else
            window_->move(*placeWhenHidden_);
    }
    placeWhenHidden_.reset();
    // Showing cancels a pending leave: the watch stops, and the generation bump turns any queued
    // callback from beginLeaving into a no-op.
    if (presence_ == Presence::Leaving && leaveWatch_) leaveWatch_->stop();
    ++leaveGeneration_;
    presence_ = Presence::Shown;
    window_->show();
    // setPosition stored this point only for a hidden window, so it is applied once the window has
    // been shown.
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
    // Only the minimized bit is cleared, so a maximized or full-screen state survives.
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
    if (on) moveToFullscreenMonitor();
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
    // Example: 1500 by 900 physical at a ratio of 1.5 gives 1000 by 600 logical. When the minimum
    // equals the maximum the window has a fixed size, which resize alone cannot change, so both
    // bounds are moved.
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
    // Example: a screen at (1920,0) with scale 1.5 and the logical point (2020,100) give an offset
    // of (100,100), scaled to (150,150), so the native point is (2070,150).
    return origin + QPoint(int(std::lround(offset.x() * dpr)), int(std::lround(offset.y() * dpr)));
}

}  // namespace

Status QtWindowControl::setPosition(int x, int y) {
    if (auto s = alive(); !s) return s;
    const QPoint physical(x, y);
    const std::vector<MonitorGeometry> monitors =
        monitors_ ? monitors_() : std::vector<MonitorGeometry>{};
    const QScreen* screen = window_->screen();
    // Each screen is matched by its physical monitor rectangle. The last one that contains the
    // point wins, and the window's own screen stays when none does.
    for (const QScreen* candidate : QGuiApplication::screens()) {
        if (physicalGeometry(candidate, monitors).contains(physical)) screen = candidate;
    }
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
    const double dpr = screen ? screen->devicePixelRatio() : 1.0;
    const QPoint offset = physical - origin;
    // Example: the physical point (2070,151) on that screen has offset (150,151), which divided by
    // 1.5 rounds to logical (2020,101). That maps back to (2070,152), not 151, so the exact point
    // is then set natively.
    const QPoint logical =
        origin + QPoint(int(std::lround(offset.x() / dpr)), int(std::lround(offset.y() / dpr)));
    // An explicit position overrides both the one remembered by hide and any pending exact one.
    placeWhenHidden_.reset();
    exactPosition_.reset();
    window_->move(logical);
    // At a fractional scale not every physical point has a logical one; the native window
    // is then put on the exact point itself.
    if (!screen || nativeFromLogical(logical, screen) == physical) return {};
    // A hidden window also keeps the exact point, so that show applies it again.
    if (!window_->isVisible()) exactPosition_ = physical;
    return applyPhysicalPosition(window_, x, y);
}

void QtWindowControl::moveToFullscreenMonitor() {
    // Only a hidden window is moved. Nothing happens when there is no monitor choice or it names
    // no target.
    if (!fullscreenOn_ || window_->isVisible()) return;
    const std::optional<MonitorGeometry> target = fullscreenOn_();
    if (!target) return;
    const std::vector<MonitorGeometry> monitors =
        monitors_ ? monitors_() : std::vector<MonitorGeometry>{};
    for (QScreen* candidate : QGuiApplication::screens()) {
        if (!physicalGeometry(candidate, monitors).contains(QPoint(target->x, target->y))) continue;
        // The window already stands on the target screen with its centre inside it, so there is
        // nothing to move.
        if (candidate == window_->screen() &&
            candidate->geometry().contains(window_->geometry().center()))
            return;
        // A window shown full screen fills the monitor it stands on when it is mapped.
        if (QWindow* native = window_->windowHandle()) native->setScreen(candidate);
        placeWhenHidden_.reset();
        exactPosition_.reset();
        // The full-screen geometry replaces any saved or exact position, so both were cleared.
        window_->setGeometry(candidate->geometry());
        return;
    }
}

Result<std::optional<MonitorGeometry>> QtWindowControl::currentMonitor() {
    if (auto s = alive(); !s) return std::move(s).takeError();
    QScreen* screen = window_->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    // Having no screen at all yields an empty optional rather than an error; the only error is a
    // window that no longer exists.
    if (!screen) return std::optional<MonitorGeometry>();
    const QRect g =
        physicalGeometry(screen, monitors_ ? monitors_() : std::vector<MonitorGeometry>{});
    return std::optional<MonitorGeometry>(MonitorGeometry{g.x(), g.y(), g.width(), g.height()});
}

}  // namespace kb::shell
