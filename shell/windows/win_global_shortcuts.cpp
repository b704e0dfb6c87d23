/*
 * Provides the Windows global shortcut service for a Qt program. Hot keys are registered on the
 * main thread, and a native event filter, installed on the application for this object's lifetime,
 * passes each Windows message to WinHotKeys, which consumes the WM_HOTKEY messages of registered
 * ids.
 */
#include <windows.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <memory>

#include "shell/global_shortcuts.h"
#include "shell/windows/win_hot_keys.h"

namespace kb::shell {

namespace {

// The hot keys of the main thread; WM_HOTKEY reaches Qt's event loop, which hands it
// over here.
class QtWinGlobalShortcuts final : public GlobalShortcutService, public QAbstractNativeEventFilter {
  public:
    QtWinGlobalShortcuts() { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~QtWinGlobalShortcuts() override {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    Status registerShortcut(const CaptureShortcut& shortcut, ShortcutHandler handler) override {
        return hotKeys_.registerShortcut(shortcut, std::move(handler));
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        // Only this event type carries a Windows MSG, so the cast below is made for no other type.
        if (type != "windows_generic_MSG") return false;
        // Returning true stops Qt from handling a hot key whose handler has already run.
        return hotKeys_.handleMessage(*static_cast<const MSG*>(message));
    }

  private:
    WinHotKeys hotKeys_;
};

}  // namespace

std::unique_ptr<GlobalShortcutService> makePlatformShortcutService() {
    return std::make_unique<QtWinGlobalShortcuts>();
}

}  // namespace kb::shell
