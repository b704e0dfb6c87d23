#include <windows.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QString>
#include <map>
#include <memory>

#include "shell/global_shortcuts.h"

namespace kb::shell {

namespace {

UINT virtualKeyOf(ShortcutKey key) {
    switch (key) {
        case ShortcutKey::LetterD:
            return 'D';
        case ShortcutKey::PrintScreen:
            return VK_SNAPSHOT;
        case ShortcutKey::Numpad5:
            return VK_NUMPAD5;
        case ShortcutKey::Digit5:
            return '5';
    }
    return 0;
}

std::string systemMessage(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length
                              ? QString::fromWCharArray(text, int(length)).trimmed().toStdString()
                              : "error " + std::to_string(code);
    LocalFree(text);
    return message;
}

// Hot keys of the main thread; WM_HOTKEY reaches Qt's event loop, which hands it to us.
// The system reports presses only, so no release ever arrives.
class WinGlobalShortcuts final : public GlobalShortcutService, public QAbstractNativeEventFilter {
  public:
    WinGlobalShortcuts() { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~WinGlobalShortcuts() override {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        for (const auto& [id, handler] : handlers_) UnregisterHotKey(nullptr, id);
    }

    Status registerShortcut(const CaptureShortcut& shortcut,
                            std::function<void(ShortcutState)> handler) override {
        UINT modifiers = MOD_NOREPEAT;
        if (shortcut.modifiers.ctrl) modifiers |= MOD_CONTROL;
        if (shortcut.modifiers.shift) modifiers |= MOD_SHIFT;
        if (shortcut.modifiers.alt) modifiers |= MOD_ALT;
        const int id = nextId_++;
        if (!RegisterHotKey(nullptr, id, modifiers, virtualKeyOf(shortcut.key)))
            return fail(systemMessage(GetLastError()));
        handlers_[id] = std::move(handler);
        return {};
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "windows_generic_MSG") return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message != WM_HOTKEY) return false;
        auto it = handlers_.find(int(msg->wParam));
        if (it == handlers_.end()) return false;
        it->second(ShortcutState::Pressed);
        return true;
    }

  private:
    std::map<int, std::function<void(ShortcutState)>> handlers_;
    int nextId_ = 1;
};

}  // namespace

std::unique_ptr<GlobalShortcutService> makePlatformShortcutService() {
    return std::make_unique<WinGlobalShortcuts>();
}

}  // namespace kb::shell
