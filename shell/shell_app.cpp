/*
 * Starts the program as the single running instance, or hands the launch to the instance already
 * running, and then builds the shell step by step. Commands go on the platform back-ends first.
 * Next come the windows, each with its own control, then capture preparation and display watching,
 * and an optional control socket. The start-up sequence then registers shortcuts, installs the
 * capture hook and builds the tray. Every capture trigger, whether shortcut, hook, tray or second
 * launch, goes through triggerCapture with one shared debounce. After all that, the Qt event loop
 * runs until exit() ends it.
 */
#include "shell/shell_app.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdio>

#include "kestrelbay/build_config.h"
#include "protocol/names.h"
#include "services/links.h"
#include "shell/capture_hook.h"
#include "shell/control_socket.h"
#include "shell/launch_mode.h"
#include "shell/shell_commands.h"
#include "shell/single_instance.h"
#include "shell/window_sequences.h"
#include "shell/window_table.h"

namespace kb::shell {

ShellApp::ShellApp(PlatformServices platform, ViewFactory viewFactory, QObject* parent)
    : QObject(parent),
      platform_(std::move(platform)),
      viewFactory_(std::move(viewFactory)),
      bridge_(commands_, events_) {}

ShellApp::~ShellApp() {
    // The hook's threads end before anything they reach goes.
    if (captureHook_) captureHook_->stop();
}

void ShellApp::writeError(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

int ShellApp::run(const std::vector<std::string>& arguments) {
    QStringList qtArguments;
    for (const std::string& a : arguments) qtArguments << QString::fromStdString(a);

    // The guard is keyed by the application id. HandedOver means a running instance took these
    // arguments and the working directory, so this process ends with 0. Failed ends it with 1
    // before anything else is built.
    guard_ = std::make_unique<SingleInstanceGuard>(
        QString::fromUtf8(config::kAppId.data(), int(config::kAppId.size())));
    switch (guard_->acquire(qtArguments, QDir::currentPath())) {
        case SingleInstanceGuard::Outcome::HandedOver:
            return 0;
        case SingleInstanceGuard::Outcome::Failed:
            writeError("Kestrelbay could not start: " + guard_->errorString().toStdString() + "\n");
            return 1;
        case SingleInstanceGuard::Outcome::Primary:
            break;
    }
    // Start-up notes are written only by the primary instance, never by one that handed over.
    for (const std::string& note : platform_.startupNotes) writeError(note);
    // A later launch's arguments reach onSecondLaunch; its working directory is ignored.
    connect(guard_.get(), &SingleInstanceGuard::secondLaunch, this,
            [this](const QStringList& args, const QString&) { onSecondLaunch(args); });

    // displays_ stays null without a display back-end, and the commands then get a null source.
    if (platform_.displays) displays_ = std::make_unique<TrackedDisplaySource>(*platform_.displays);
    CommandServices services{displays_.get(), this};
    services.pointer = platform_.pointer.get();
    services.launcher = platform_.launcher.get();
    services.clipboardTools = platform_.clipboardTools;
    services.saveDialog = platform_.saveDialog.get();
    services.loginItems = platform_.loginItems.get();
    services.credentials = platform_.credentials.get();
    registerCommands(commands_, services);
    // Update commands exist only when an updater is given; the runner ends the program with code 0
    // when it asks to.
    if (platform_.updater) {
        updates_ = std::make_unique<UpdateRunner>(*platform_.updater, events_, [this] { exit(0); });
        registerUpdateCommands(commands_, *updates_);
    }
    // This is registered before the start-up sequence builds the tray, so a call made before then
    // fails instead of reaching a null tray_.
    commands_.add(
        commands::kShowTrayMessage, {{"title", ArgType::Text}, {"message", ArgType::Text}},
        [this](const CommandArgs& args, const CallContext&) {
            if (!tray_) return CommandAnswer::failure("The tray icon is not ready");
            Status shown = tray_->showMessage(args.text("title"), args.text("message"));
            return shown ? CommandAnswer::success() : CommandAnswer::failure(shown.error());
        });
    // The windows must exist before prepareCapture, which looks up the capture window, and before
    // the start-up sequence.
    createWindows();
    prepareCapture();
    watchDisplayLayout();

    // The socket opens only when the variable is set. A failure to listen is reported, but
    // start-up goes on.
    const QString controlPath = qEnvironmentVariable("KESTRELBAY_CONTROL_SOCKET");
    if (!controlPath.isEmpty()) {
        controlSocket_ = std::make_unique<ControlSocket>(bridge_);
        if (!controlSocket_->listen(controlPath)) {
            writeError("Kestrelbay could not open the control socket: " +
                       controlSocket_->errorString().toStdString() + "\n");
        }
    }

    // A failed step ends the program with 1 before the event loop starts.
    if (Status s = runStartupSequence(arguments, *this, captureTriggerSteps()); !s) {
        writeError("Kestrelbay could not start: " + s.error() + "\n");
        return 1;
    }
    // A capture launch opens its capture once the capture view is ready for it: it
    // listens, and has the display list it asks for in the same step.
    if (isCaptureLaunch(arguments)) {
        bridge_.events().whenListening(
            std::string(kCaptureLabel), std::string(kb::events::kCaptureShortcut), [this] {
                // The zero-delay timer queues the marker only after the current step has returned,
                // so a call the view submits right after listening is already ahead of it.
                QTimer::singleShot(
                    0, this, [this] { bridge_.afterCallsSoFar([this] { triggerCapture(); }); });
            });
    }
    // This returns the code that exit() passed to the event loop.
    return QApplication::exec();
}

ShellHandle ShellApp::handle() {
    // Events sent through the handle carry no payload, and their status is ignored.
    return {this, [this](std::string_view event) {
                (void)events_.emitToViews(std::string(event), nullptr);
            }};
}

void ShellApp::triggerCapture(std::optional<KeyTime> keyTime) {
    // One debounce_ serves every trigger, so near-simultaneous triggers from different sources are
    // judged together.
    kb::shell::triggerCapture(debounce_, handle(), keyTime);
}

StartupSteps ShellApp::captureTriggerSteps() {
    StartupSteps steps;
    steps.registerShortcuts = [this] {
        // Desktop shortcuts report problems only through writeError; only registering the platform
        // shortcuts can fail this step.
        if (platform_.desktopShortcuts) {
            platform_.desktopShortcuts->start(
                [this] { triggerCapture(); },
                [this](const std::string& line) { writeError(line); });
        }
        if (!platform_.shortcuts) return Status{};
        return registerCaptureShortcuts(
            *platform_.shortcuts, [this](KeyTime time) { triggerCapture(time); },
            [this](const std::string& line) { writeError(line); });
    };
    steps.installCaptureHook = [this] {
        if (!platform_.captureHook) return Status{};
        // The platform hook is moved into CaptureHook, which owns it from then on. With no hook,
        // the step succeeds without doing anything.
        captureHook_ = std::make_unique<CaptureHook>(
            [this](KeyTime time) { triggerCapture(time); }, std::move(platform_.captureHook),
            [this](const std::string& line) { writeError(line); });
        return captureHook_->install();
    };
    steps.buildTray = [this] {
        // A single click triggers a capture, and the other action cancels any capture and shows
        // the main window; the handler defers its work onto this object's event loop.
        trayClicks_ = std::make_unique<TrayClickHandler>(
            [this] { triggerCapture(); }, [this] { cancelCaptureAndShowMain(handle()); },
            runLaterOnEventLoop(this));
        TrayMenuActions actions;
        actions.showMainWindow = [this] { showMainWindow(*this); };
        actions.triggerCapture = [this] { triggerCapture(); };
        actions.openDashboard = [this] {
            if (platform_.launcher)
                (void)services::startBrowser(*platform_.launcher,
                                             std::string(config::kDashboardUrl));
        };
        actions.openConnectionSettings = [this] { openConnectionSettings(handle()); };
        actions.quit = [this] { exit(0); };
        actions.messageClicked = [this] {
            (void)events_.emitToViews(std::string(kb::events::kTrayMessageClicked), nullptr);
        };
        tray_ = std::make_unique<TrayIcon>(*trayClicks_, std::move(actions));
        // A failed build fails the step. A missing system tray is only reported, because the icon
        // appears once a tray starts.
        if (Status s = tray_->build(QApplication::windowIcon()); !s) return s;
        if (!QSystemTrayIcon::isSystemTrayAvailable()) {
            writeError("Kestrelbay found no system tray; its icon appears when one starts\n");
        }
        return Status{};
    };
    return steps;
}

WindowEnvironment ShellApp::windowEnvironment() {
    WindowEnvironment environment;
    // The monitors are enumerated again on each call. The list is empty with no display back-end
    // or when enumeration fails.
    environment.monitors = [this] {
        std::vector<MonitorGeometry> monitors;
        if (!platform_.displays) return monitors;
        if (auto areas = platform_.displays->enumerate()) {
            for (const services::MonitorArea& a : *areas)
                monitors.push_back({a.x, a.y, int(a.width), int(a.height)});
        }
        return monitors;
    };
    environment.capturedMonitor = [this]() -> std::optional<services::MonitorArea> {
        // With no tracked source there is no captured monitor, and the overlay then has no monitor
        // choice.
        return displays_ ? displays_->lastCaptured() : std::nullopt;
    };
    environment.viewState = [this](std::string_view window,
                                   std::string_view name) -> std::optional<json::Value> {
        // The provider is looked up at call time, so one that a view registers after the windows
        // are built is still found.
        const auto* provider = bridge_.findStateProvider(std::string(window), std::string(name));
        if (!provider) return std::nullopt;
        return (*provider)();
    };
    environment.launcher = platform_.launcher.get();
    environment.clipboardTools = platform_.clipboardTools;
    return environment;
}

namespace {
// The overlay shows the latest capture, so it goes full screen on that capture's monitor.
QtWindowControl::MonitorChoice capturedMonitorGeometry(const WindowEnvironment& environment) {
    return [captured = environment.capturedMonitor]() -> std::optional<MonitorGeometry> {
        // A missing function and a missing capture both give nullopt, which leaves the window
        // where it is.
        const std::optional<services::MonitorArea> area = captured ? captured() : std::nullopt;
        if (!area) return std::nullopt;
        return MonitorGeometry{area->x, area->y, int(area->width), int(area->height)};
    };
}
}  // namespace

void ShellApp::createWindows() {
    // A platform window-control factory replaces the Qt control for every window. Only the capture
    // window gets a full-screen monitor choice. Spec flags are applied before the view is
    // attached, and their failures are ignored.
    const WindowEnvironment environment = windowEnvironment();
    for (const WindowSpec& spec : kWindowTable) {
        auto window = std::make_unique<ShellWindow>(spec);
        std::unique_ptr<WindowControl> control =
            platform_.windowControls
                ? platform_.windowControls(*window, environment)
                : std::make_unique<QtWindowControl>(window.get(), environment.monitors,
                                                    spec.label == kCaptureLabel
                                                        ? capturedMonitorGeometry(environment)
                                                        : QtWindowControl::MonitorChoice());
        if (!spec.decorations) (void)control->setDecorations(false);
        if (spec.alwaysOnTop) (void)control->setAlwaysOnTop(true);
        if (spec.fullscreen) (void)control->setFullscreen(true);
        if (spec.skipTaskbar) (void)control->setSkipTaskbar(true);
        WindowControl* rawControl = control.get();
        // Closing hides the window. The raw pointer stays valid because controls_ keeps the
        // control for as long as the application lives.
        window->setCloseHandler([rawControl] { hideOnClose(*rawControl); });
        if (viewFactory_) window->setView(viewFactory_(std::string(spec.label), bridge_));
        controls_[std::string(spec.label)] = std::move(control);
        windows_.push_back(std::move(window));
    }
}

// The first capture should cost what later ones do: whatever the display source can set
// up ahead (on X11 the shared-memory segment for the largest display) is set up now, and
// the capture window gets its native window while still hidden.
void ShellApp::prepareCapture() {
    // winId() makes Qt create the native window now, although the widget stays hidden.
    if (ShellWindow* capture = window(kCaptureLabel)) (void)capture->winId();
    if (platform_.displays) (void)platform_.displays->prepare();
}

void ShellApp::watchDisplayLayout() {
    if (!platform_.displays) return;
    // A failed preparation only means the next capture prepares for itself.
    const auto prepareAgain = [this] { (void)platform_.displays->prepare(); };
    // A geometry change on any screen prepares again. The lambda is copied into the screenAdded
    // handler, so screens added later are watched too.
    const auto watch = [this, prepareAgain](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, prepareAgain);
    };
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [watch, prepareAgain](QScreen* screen) {
        watch(screen);
        prepareAgain();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, prepareAgain);
}

WindowControl* ShellApp::findWindow(std::string_view label) {
    // The transparent comparator lets a string_view be looked up without building a string. An
    // unknown label gives null.
    auto it = controls_.find(label);
    return it == controls_.end() ? nullptr : it->second.get();
}

ShellWindow* ShellApp::window(std::string_view label) const {
    // This is a linear search over the windows in table order that returns the first label that
    // matches.
    for (const auto& w : windows_) {
        if (w->spec().label == label) return w.get();
    }
    return nullptr;
}

void ShellApp::onSecondLaunch(const QStringList& arguments) {
    std::vector<std::string> args;
    for (const QString& a : arguments) args.push_back(a.toStdString());
    // secondLaunchAction maps the new launch's arguments to one of three actions; Nothing leaves
    // the running instance as it is.
    switch (secondLaunchAction(args)) {
        case SecondLaunchAction::ShowMainWindow:
            showMainWindow(*this);
            break;
        case SecondLaunchAction::TriggerCapture:
            triggerCapture();
            break;
        case SecondLaunchAction::Nothing:
            break;
    }
}

void ShellApp::exit(int code) {
    // This only ends the event loop; run() then returns the code, and the members are destroyed
    // with the ShellApp.
    QCoreApplication::exit(code);
}

}  // namespace kb::shell
