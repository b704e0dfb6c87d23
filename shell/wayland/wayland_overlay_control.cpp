#include "shell/wayland/wayland_overlay_control.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace kb::shell {

WaylandOverlayControl::WaylandOverlayControl(QWidget* window, MonitorList monitors,
                                             CapturedMonitor captured)
    : QtWindowControl(window, std::move(monitors)), captured_(std::move(captured)) {}

Status WaylandOverlayControl::show() {
    QWidget* window = widget();
    if (window && !window->isVisible() && captured_) {
        if (const std::optional<services::MonitorArea> monitor = captured_()) {
            // Qt's screens are the outputs at their logical place in the layout, which
            // is where the display source puts its monitors too.
            const QPoint corner(monitor->x, monitor->y);
            for (QScreen* screen : QGuiApplication::screens()) {
                if (screen->geometry().topLeft() != corner) continue;
                window->winId();  // the native window exists from here on
                if (QWindow* native = window->windowHandle(); native && native->screen() != screen)
                    native->setScreen(screen);
                window->setGeometry(screen->geometry());
                break;
            }
        }
    }
    return QtWindowControl::show();
}

}  // namespace kb::shell
