#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "kestrelbay/build_config.h"
#include "protocol/update_route.h"
#include "services/credential_store.h"
#include "services/displays.h"
#include "services/login_item.h"
#include "services/pointer_display.h"
#include "services/process_launcher.h"
#include "services/update_routes.h"
#include "shell/capture_hook.h"
#include "shell/desktop_session.h"
#include "shell/global_shortcuts.h"
#include "shell/launch_mode.h"
#include "shell/platform_services.h"
#include "shell/qt_save_dialog.h"
#include "shell/shell_app.h"
#include "views/view_factory.h"

#ifdef Q_OS_LINUX
#include "services/wayland/compositor_pointer_locator.h"
#include "services/wayland/wlr_screencopy_display_source.h"
#include "shell/wayland/desktop_notice.h"
#include "shell/wayland/desktop_screenshot_source.h"
#include "shell/wayland/portal_global_shortcuts.h"
#include "shell/wayland/wayland_window_controls.h"
#endif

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

#ifdef KB_TRUSTED_UPDATE_PREFIX
// A test build that trusts the local service's downloads instead of the vendor's.
constexpr std::string_view kTrustedUpdatePrefix = KB_TRUSTED_UPDATE_PREFIX;
#else
constexpr std::string_view kTrustedUpdatePrefix = kb::config::kUpdatePrefix;
#endif

std::string environmentText(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

kb::shell::DesktopEnvironment desktopEnvironment() {
    kb::shell::DesktopEnvironment environment;
#ifdef Q_OS_LINUX
    environment.waylandDisplay = environmentText("WAYLAND_DISPLAY");
    environment.currentDesktop = environmentText("XDG_CURRENT_DESKTOP");
    environment.swaySocket = environmentText("SWAYSOCK");
    environment.hyprlandSignature = environmentText("HYPRLAND_INSTANCE_SIGNATURE");
    environment.toolkitPlatform = QGuiApplication::platformName().toStdString();
#endif
    return environment;
}

#ifdef Q_OS_LINUX
QString qText(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// How pictures are taken on a Wayland desktop. KESTRELBAY_WAYLAND_CAPTURE picks one
// (portal, kwin or screencopy); by default wlr-screencopy where the compositor offers
// it, KWin's own interface on KDE Plasma, the desktop portal everywhere else.
enum class WaylandCapture { Screencopy, KWin, Portal };

WaylandCapture waylandCapture(const kb::services::wayland::WaylandCaptureSupport& support,
                              kb::shell::DesktopFamily family, std::vector<std::string>& notes) {
    const std::string forced = environmentText("KESTRELBAY_WAYLAND_CAPTURE");
    if (forced == "portal") return WaylandCapture::Portal;
    if (forced == "kwin") return WaylandCapture::KWin;
    if (forced == "screencopy") return WaylandCapture::Screencopy;
    if (!forced.empty()) {
        notes.push_back("Kestrelbay does not know the capture way \"" + forced +
                        "\" (KESTRELBAY_WAYLAND_CAPTURE: portal, kwin or screencopy) and "
                        "chooses one itself\n");
    }
    if (support.screencopy) return WaylandCapture::Screencopy;
    return family == kb::shell::DesktopFamily::Kde ? WaylandCapture::KWin : WaylandCapture::Portal;
}

std::unique_ptr<kb::services::DisplaySource> desktopScreenshotSource(
    WaylandCapture capture, kb::shell::DesktopFamily family) {
    kb::shell::DesktopScreenshotOptions options;
    options.tryKWin = capture == WaylandCapture::KWin;
    options.portal.appId = qText(kb::config::kDesktopId);
    options.portal.desktop = family;
    // The capture view shows no command's message: a refused or stuck capture is said
    // on the standard error stream and as a desktop notification.
    auto notice = std::make_shared<kb::shell::DesktopNotice>();
    options.reportFailure = [notice](const std::string& message) {
        const std::string line = "Kestrelbay could not take the screenshot: " + message + "\n";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        notice->show(QStringLiteral("Kestrelbay could not take the screenshot"),
                     QString::fromStdString(message));
    };
    options.writeNote = [](const std::string& line) {
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    };
    return kb::shell::makeDesktopScreenshotSource(std::move(options));
}

// A Wayland desktop: the compositor's own protocols for every seam, and no key grab
// (none exists there): the capture shortcuts through the desktop portal where it binds
// them, otherwise a key bound in the desktop runs `kestrelbay --capture`.
void chooseWaylandBackends(kb::shell::PlatformServices& platform,
                           const kb::shell::DesktopEnvironment& environment, bool captureLaunch) {
    namespace wayland = kb::services::wayland;
    // A compositor that cannot be reached now leaves everything at its defaults: the
    // display source then says why on every call.
    const auto support = wayland::probeWaylandCaptureSupport();
    const kb::shell::DesktopFamily family = kb::shell::desktopFamily(environment);
    const WaylandCapture capture = waylandCapture(
        support ? *support : wayland::WaylandCaptureSupport{}, family, platform.startupNotes);
    if (!support || capture == WaylandCapture::Screencopy) {
        platform.displays = std::make_unique<wayland::WlrScreencopyDisplaySource>();
    } else {
        platform.displays = desktopScreenshotSource(capture, family);
    }
    platform.pointer =
        std::make_unique<wayland::CompositorPointerLocator>(wayland::CompositorSockets{
            environmentText("SWAYSOCK"), environmentText("HYPRLAND_INSTANCE_SIGNATURE"),
            environmentText("XDG_RUNTIME_DIR")});
    platform.clipboardTools = kb::services::ClipboardTools::Wayland;
    kb::shell::WaylandWindowOptions windows;
    windows.layerShell = support && support->layerShell;
    platform.windowControls = kb::shell::makeWaylandWindowControls(windows);
    kb::shell::PortalShortcutOptions shortcuts;
    shortcuts.appId = qText(kb::config::kDesktopId);
    // A start through the bound key needs no advice about binding one.
    if (!captureLaunch) shortcuts.keyAdvice = kb::shell::captureKeyAdvice(environment);
    platform.desktopShortcuts = kb::shell::makePortalGlobalShortcuts(std::move(shortcuts));
}
#endif

// The one place that chooses the operating system's back-ends; everything below is
// handed what it uses. Needs the QApplication.
kb::shell::PlatformServices platformServices(const kb::shell::DesktopChoice& desktop,
                                             const kb::shell::DesktopEnvironment& environment,
                                             bool captureLaunch, kb::UpdateRoute updateRoute) {
    kb::shell::PlatformServices platform;
    platform.launcher = kb::services::makePlatformProcessLauncher();
    platform.saveDialog = std::make_unique<kb::shell::QtSaveDialog>();
    platform.loginItems = kb::services::makePlatformLoginItemStore();
    platform.credentials = kb::services::makePlatformCredentialStore();
    platform.updater = kb::services::makeUpdaterFor(updateRoute, *platform.launcher,
                                                    std::string(kTrustedUpdatePrefix));
#ifdef Q_OS_LINUX
    if (desktop.backends == kb::shell::DesktopBackends::Wayland) {
        chooseWaylandBackends(platform, environment, captureLaunch);
        return platform;
    }
#else
    (void)desktop;
    (void)environment;
    (void)captureLaunch;
#endif
    platform.displays = kb::services::makePlatformDisplaySource();
    platform.pointer = kb::services::makePlatformPointerLocator();
    platform.shortcuts = kb::shell::makePlatformShortcutService();
    platform.captureHook = kb::shell::makePlatformCaptureHook();
    return platform;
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
    // Desktops, portals and notification servers match the program to its desktop entry
    // (and so to its icon and permissions) by this name.
    QGuiApplication::setDesktopFileName(
        QString::fromUtf8(kb::config::kDesktopId.data(), qsizetype(kb::config::kDesktopId.size())));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(QIcon(":/kestrelbay/icon.svg"));

    std::vector<std::string> arguments(argv, argv + argc);
    const kb::UpdateRoute updateRoute = kb::thisProgramsUpdateRoute();
    const kb::shell::DesktopEnvironment environment = desktopEnvironment();
    const kb::shell::DesktopChoice desktop = kb::shell::chooseDesktopBackends(environment);
    kb::shell::PlatformServices platform =
        platformServices(desktop, environment, kb::shell::isCaptureLaunch(arguments), updateRoute);
    if (desktop.notice) platform.startupNotes.push_back(*desktop.notice);
    // Declared first, so that the views' local store outlives the windows and their views.
    kb::views::ViewProgram views({}, updateRoute);
    kb::shell::ShellApp shell(std::move(platform),
                              [&views](const std::string& label, kb::shell::ShellBridge& bridge) {
                                  return views.createView(label, bridge);
                              });
    return shell.run(arguments);
}
