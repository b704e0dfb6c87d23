#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "shell/window_control.h"

namespace kb::shell {

// The notification window on a compositor with wlr-layer-shell: a layer surface of our
// own, anchored to the top-right corner of the output the compositor chooses (the one
// in use), above ordinary windows and never taking the keyboard. Qt has no layer
// surfaces of its own, so the window's widgets are kept shown off screen, drawn into
// the surface whenever they change, and given the pointer's events on it.
class LayerShellNotifyControl final : public QObject, public WindowControl {
    Q_OBJECT
  public:
    explicit LayerShellNotifyControl(QWidget* window);
    ~LayerShellNotifyControl() override;

    Status hide() override;
    Status show() override;
    Status unminimize() override { return {}; }
    // The compositor gives the keyboard to no layer surface of this kind: a notification
    // must not take it from the program in use.
    Status focus() override { return {}; }
    Status setDecorations(bool) override { return {}; }
    Status setAlwaysOnTop(bool) override { return {}; }
    Status setFullscreen(bool) override { return {}; }
    Status setSkipTaskbar(bool) override { return {}; }
    // In the output's logical pixels, the unit a layer surface is sized in.
    Status setSize(int width, int height) override;
    // The anchor decides the place; a position of our own is not possible.
    Status setPosition(int, int) override { return {}; }
    Result<std::optional<MonitorGeometry>> currentMonitor() override {
        return std::optional<MonitorGeometry>();
    }

    // The surface is mapped (a buffer is on it).
    bool mapped() const;

    struct Wayland;

  private:
    Status connect();
    void readEvents();
    void drawNow();
    void scheduleDraw();
    void handlePointer();

    QPointer<QWidget> window_;
    std::unique_ptr<Wayland> wayland_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer redraw_;
    QSize size_{420, 132};
    QImage lastDrawn_;
    QPointer<QWidget> pressed_;
    QPointer<QWidget> hovered_;
};

}  // namespace kb::shell
