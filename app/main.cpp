#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstdlib>

#include "kestrelbay/build_config.h"
#include "services/displays.h"
#include "shell/shell_app.h"
#include "views/view_factory.h"

namespace {

// Qt aborts without a display; say so in one line instead.
bool hasDisplay() {
#ifdef Q_OS_LINUX
    if (std::getenv("QT_QPA_PLATFORM")) return true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
#else
    return true;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    if (!hasDisplay()) {
        std::fputs(
            "Kestrelbay needs a graphical display and none is set (DISPLAY is empty); "
            "start it from a desktop session, or headless under Xvfb (Debian package xvfb): "
            "xvfb-run -a scripts/run\n",
            stderr);
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(kb::config::kProductName.data()));
    QApplication::setApplicationVersion(QString::fromUtf8(kb::config::kVersion.data()));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(QIcon(":/kestrelbay/icon.png"));

    std::vector<std::string> arguments(argv, argv + argc);
    kb::shell::ShellApp shell(kb::services::makePlatformDisplaySource(), kb::views::createView);
    return shell.run(arguments);
}
