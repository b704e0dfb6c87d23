#pragma once

#include <QObject>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/capture_hook.h"
#include "shell/command_table.h"
#include "shell/event_bus.h"
#include "shell/platform_services.h"
#include "shell/qt_window_control.h"
#include "shell/shell_bridge.h"
#include "shell/shell_window.h"
#include "shell/startup.h"
#include "shell/tracked_display_source.h"
#include "shell/tray_icon.h"
#include "shell/tray_rules.h"
#include "shell/trigger_capture.h"
#include "shell/update_runner.h"
#include "shell/window_control.h"

namespace kb::shell {

class ControlSocket;
class SingleInstanceGuard;

// Makes the view of one window; the view talks to the shell only through the bridge.
using ViewFactory = std::function<QWidget*(const std::string& label, ShellBridge& bridge)>;

// The application handle: windows by label, events, exit. Builds the shell in order
// (guard, commands, windows, start-up sequence) on the back-ends it is handed, and runs
// until the program ends.
class ShellApp : public QObject, public WindowRegistry {
    Q_OBJECT
  public:
    ShellApp(PlatformServices platform, ViewFactory viewFactory, QObject* parent = nullptr);
    ~ShellApp() override;

    // Runs the whole program; the answer is the process exit code.
    int run(const std::vector<std::string>& arguments);

    WindowControl* findWindow(std::string_view label) override;
    ShellWindow* window(std::string_view label) const;
    EventBus& events() { return events_; }
    ShellBridge& bridge() { return bridge_; }
    CommandTable& commands() { return commands_; }
    void exit(int code);

    // The shell operations of the capture triggers; triggerCapture is safe on any thread.
    // `keyTime` is the time stamp of the key event that asked for the capture.
    ShellHandle handle();
    void triggerCapture(std::optional<KeyTime> keyTime = std::nullopt);

  private:
    void createWindows();
    void prepareCapture();
    void watchDisplayLayout();
    void onSecondLaunch(const QStringList& arguments);
    void writeError(const std::string& line);
    WindowEnvironment windowEnvironment();
    StartupSteps captureTriggerSteps();

    PlatformServices platform_;
    ViewFactory viewFactory_;
    CommandTable commands_;
    EventBus events_;
    ShellBridge bridge_;
    std::vector<std::unique_ptr<ShellWindow>> windows_;
    std::map<std::string, std::unique_ptr<WindowControl>, std::less<>> controls_;
    // The display source as the commands use it: it knows the latest captured monitor.
    std::unique_ptr<TrackedDisplaySource> displays_;
    std::unique_ptr<SingleInstanceGuard> guard_;
    std::unique_ptr<ControlSocket> controlSocket_;
    TriggerDebounce debounce_;
    std::unique_ptr<TrayClickHandler> trayClicks_;
    std::unique_ptr<TrayIcon> tray_;
    // Before the capture hook, so that a download under way stops before the rest goes.
    std::unique_ptr<UpdateRunner> updates_;
    // Declared last: its threads call into the members above until it has stopped.
    std::unique_ptr<CaptureHook> captureHook_;
};

}  // namespace kb::shell
