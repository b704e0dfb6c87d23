#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "shell/window_control.h"

namespace kb::shell {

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

    QWidget* widget() const { return window_; }

  private:
    Status alive() const;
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
};

}  // namespace kb::shell
