#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "shell/window_control.h"

namespace kb::shell {

class LeaveWatch;

// Window messages carried out with Qt on a top-level widget.
class QtWindowControl : public WindowControl {
  public:
    // The system's monitors in physical pixels; Qt's own sizes at a fractional scale are
    // rounded in logical pixels.
    using MonitorList = std::function<std::vector<MonitorGeometry>()>;
    // The monitor a full-screen window belongs on (the overlay: the captured one).
    using MonitorChoice = std::function<std::optional<MonitorGeometry>()>;
    explicit QtWindowControl(QWidget* window, MonitorList monitors = {},
                             MonitorChoice fullscreenOn = {});
    ~QtWindowControl() override;

    Status hide() override;
    Status show() override;
    Status unminimize() override;
    Status focus() override;
    Status setDecorations(bool on) override;
    Status setAlwaysOnTop(bool on) override;
    Status setFullscreen(bool on) override;
    Status setSkipTaskbar(bool on) override;
    Status setSize(int width, int height) override;
    Status setPosition(int x, int y) override;
    Result<std::optional<MonitorGeometry>> currentMonitor() override;
    void whenOffScreen(std::chrono::milliseconds limit, std::function<void()> done) override;

    QWidget* widget() const { return window_; }

  private:
    // A caller of whenOffScreen; answered once, whichever comes first.
    struct OffScreenWaiter {
        std::function<void()> done;
        void finish() {
            if (done) std::exchange(done, nullptr)();
        }
    };
    enum class Presence { Hidden, Shown, Leaving };

    Status alive() const;
    void beginLeaving();
    void hasLeft();
    std::chrono::milliseconds frameInterval() const;
    void finishLater(std::chrono::milliseconds delay, std::shared_ptr<OffScreenWaiter> waiter);
    // Changing window flags re-creates the native window, which hides it; a shown
    // window is shown again with the same state.
    Status changeFlag(Qt::WindowType flag, bool on);
    double devicePixelRatio() const;
    // Puts a hidden window on the monitor that `fullscreenOn_` names, if it is elsewhere.
    void moveToFullscreenMonitor();

    QPointer<QWidget> window_;
    MonitorList monitors_;
    MonitorChoice fullscreenOn_;
    bool skipTaskbar_ = false;
    // Where the window was when it was last hidden. A window manager places a window
    // that is mapped again as if it were new, so show() puts it back there, unless a
    // position has been given since.
    std::optional<QPoint> placeWhenHidden_;
    // A physical position that Qt's logical coordinates cannot name; set again after the
    // window is shown, since mapping it places it by Qt's rounded position.
    std::optional<QPoint> exactPosition_;

    // Where the window is between show and hide: on the screen, on its way off (the
    // platform has not yet reported the hiding), or off since `leftAt_`.
    Presence presence_ = Presence::Hidden;
    QElapsedTimer leftAt_;
    std::unique_ptr<LeaveWatch> leaveWatch_;
    std::uint64_t leaveGeneration_ = 0;
    std::vector<std::shared_ptr<OffScreenWaiter>> waiters_;
    // Owns the timers of this control; they end with it.
    std::unique_ptr<QObject> timers_ = std::make_unique<QObject>();
};

}  // namespace kb::shell
