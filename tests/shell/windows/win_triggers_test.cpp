// The Windows capture triggers under Wine: hot keys through RegisterHotKey and the
// low-level keyboard hook, driven with SendInput.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "services/process_launcher.h"
#include "services/windows/win_text.h"
#include "shell/capture_hook.h"
#include "shell/global_shortcuts.h"
#include "shell/windows/win_hot_keys.h"
#include "shell/windows/win_window_style.h"

namespace kb::shell {
namespace {

// Returns the folder of the running test executable, where hot_key_holder.exe is looked for. n is
// the number of characters written, so the path is built without the terminating NUL.
std::filesystem::path testFolder() {
    wchar_t self[MAX_PATH + 1];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH + 1);
    return std::filesystem::path(std::wstring(self, n)).parent_path();
}

// Polls the condition every 20 ms until it holds or the limit (10 s by default) has passed, then
// checks once more. A condition that becomes true during the last sleep therefore still counts.
template <class Condition>
bool eventually(Condition condition, int milliseconds = 10000) {
    for (int waited = 0; waited < milliseconds; waited += 20) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

// Each pair is a virtual key and whether it goes down. All events go in one SendInput call, so
// they enter the input stream in order with no other input between them. The scan code is filled
// in from the virtual key.
void sendKeys(std::initializer_list<std::pair<WORD, bool>> keys) {
    std::vector<INPUT> inputs;
    for (auto [vk, down] : keys) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = vk;
        input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
        input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
        inputs.push_back(input);
    }
    // SendInput returns how many events it inserted, so any count below the number sent means some
    // never entered the stream.
    ASSERT_EQ(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)),
              inputs.size());
}

// Another program that holds one key combination while it runs.
class HotKeyHolder {
  public:
    // Stale ready and release files from an earlier run are removed first. Otherwise the wait
    // below could end at once, or the holder could let go of the key immediately.
    HotKeyHolder(UINT vk, UINT modifiers) {
        std::filesystem::create_directories(folder_);
        std::filesystem::remove(ready_);
        std::filesystem::remove(release_);
        auto launcher = services::makePlatformProcessLauncher();
        Status started = launcher->startDetached(
            (testFolder() / "hot_key_holder.exe").string(),
            {std::to_string(vk), std::to_string(modifiers), ready_.string(), release_.string()});
        EXPECT_TRUE(started.ok()) << started.error();
        // The holder writes the ready file only after RegisterHotKey has answered, so once this
        // wait succeeds answer_ holds either ok or the system error code.
        EXPECT_TRUE(eventually([&] { return std::filesystem::exists(ready_); }));
        std::ifstream(ready_) >> answer_;
    }
    // Writing the release file ends the holder's loop, which checks for the file every 100 ms.
    ~HotKeyHolder() {
        std::ofstream(release_) << "go";
        // The key is free again once the holder's thread is gone.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    const std::string& answer() const { return answer_; }

  private:
    // Every holder uses the same two files in this folder, so two holders must never be alive at
    // the same time.
    std::filesystem::path folder_ = std::filesystem::temp_directory_path() / "kb-hot-key-holder";
    std::filesystem::path ready_ = folder_ / "ready";
    std::filesystem::path release_ = folder_ / "release";
    std::string answer_;
};

// Finds a shortcut in kCaptureShortcuts by its name and throws if none matches, which fails the
// calling test.
const CaptureShortcut& shortcutNamed(std::string_view name) {
    for (const CaptureShortcut& s : kCaptureShortcuts) {
        if (s.name == name) return s;
    }
    throw std::logic_error("no such shortcut");
}

// Registers the capture shortcuts, presses Alt+Shift+D through SendInput, and expects no error
// lines and exactly one trigger.
TEST(WinHotKeys, RegistersTheFourShortcutsAndTurnsTheirPressIntoATrigger) {
    WinHotKeys keys;
    int triggers = 0;
    std::vector<std::string> errors;
    ASSERT_TRUE(registerCaptureShortcuts(
                    keys, [&](KeyTime) { ++triggers; },
                    [&](const std::string& line) { errors.push_back(line); })
                    .ok());
    EXPECT_TRUE(errors.empty());

    sendKeys({{VK_MENU, true},
              {VK_SHIFT, true},
              {'D', true},
              {'D', false},
              {VK_SHIFT, false},
              {VK_MENU, false}});
    // This thread registered the keys, so the poll pumps this thread's queue and hands each
    // message to handleMessage. The trigger count can only change inside that call.
    EXPECT_TRUE(eventually([&] {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) keys.handleMessage(message);
        return triggers == 1;
    })) << "no WM_HOTKEY for Alt+Shift+D";
}

TEST(WinHotKeys, ReportsAKeyThatAnotherProgramHoldsWithTheSystemsMessage) {
    // The text must not contain the raw number 1409, which shows it came from the system's message
    // table. The expected error lines are then built from this text.
    const std::string taken = services::win::errorText(ERROR_HOTKEY_ALREADY_REGISTERED);
    EXPECT_EQ(taken.find("1409"), std::string::npos) << "the system has no text: " << taken;
    {
        // While another program holds Print Screen, registration still succeeds and reports one
        // line naming the key, so this shortcut is optional.
        const CaptureShortcut& printScreen = shortcutNamed("Print Screen");
        HotKeyHolder holder(hotKeyVirtualKey(printScreen.key),
                            hotKeyModifiers(printScreen.modifiers));
        ASSERT_EQ(holder.answer(), "ok");
        WinHotKeys keys;
        std::vector<std::string> errors;
        ASSERT_TRUE(
            registerCaptureShortcuts(
                keys, [](KeyTime) {}, [&](const std::string& line) { errors.push_back(line); })
                .ok());
        EXPECT_EQ(errors, std::vector<std::string>{
                              "Kestrelbay could not register Print Screen: " + taken + "\n"});
    }
    {
        // When another program holds Alt+Shift+D, the whole registration fails with an error
        // naming that key, so this shortcut is required.
        const CaptureShortcut& altShiftD = shortcutNamed("Alt+Shift+D");
        HotKeyHolder holder(hotKeyVirtualKey(altShiftD.key), hotKeyModifiers(altShiftD.modifiers));
        ASSERT_EQ(holder.answer(), "ok");
        WinHotKeys keys;
        Status registered = registerCaptureShortcuts(
            keys, [](KeyTime) {}, [](const std::string&) {});
        ASSERT_FALSE(registered.ok());
        EXPECT_EQ(registered.error(), "Alt+Shift+D could not be registered: " + taken);
    }
    // Once the other program has let go, the keys are ours.
    WinHotKeys keys;
    std::vector<std::string> errors;
    EXPECT_TRUE(registerCaptureShortcuts(
                    keys, [](KeyTime) {}, [&](const std::string& line) { errors.push_back(line); })
                    .ok());
    EXPECT_TRUE(errors.empty());
}

// A hook installed before the capture hook runs after it: it sees what the capture
// hook passes on.
class LaterHook {
  public:
    // The hook is installed on its own thread with a message loop, because a low-level keyboard
    // hook is called on the installing thread through its message loop. The constructor spins
    // until installed_ is set, which happens after SetWindowsHookExW has returned.
    LaterHook() {
        thread_ = std::thread([this] {
            instance_ = this;
            hook_ = SetWindowsHookExW(WH_KEYBOARD_LL, &LaterHook::procedure, nullptr, 0);
            threadId_ = GetCurrentThreadId();
            installed_ = true;
            MSG message;
            while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            }
            UnhookWindowsHookEx(hook_);
        });
        while (!installed_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~LaterHook() {
        // WM_QUIT ends the GetMessageW loop, after which the thread removes the hook before join
        // returns.
        PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
        thread_.join();
    }
    // Returns false when SetWindowsHookExW failed.
    bool installed() const { return hook_ != nullptr; }
    // "down 44", "up 44" ... in the order they passed.
    std::vector<std::string> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        seen_.clear();
    }

  private:
    // Records every key event it sees and always passes it on, so this hook never swallows a key.
    // WM_SYSKEYDOWN counts as down because keys pressed while Alt is held arrive as system keys.
    static LRESULT CALLBACK procedure(int code, WPARAM message, LPARAM data) {
        if (code >= 0) {
            const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
            const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
            std::lock_guard lock(instance_->mutex_);
            instance_->seen_.push_back((down ? "down " : "up ") + std::to_string(key->vkCode));
        }
        return CallNextHookEx(nullptr, code, message, data);
    }

    // The hook procedure receives no pointer to its object, so the object is kept in this static.
    // Only one LaterHook may exist at a time.
    static inline LaterHook* instance_ = nullptr;
    std::thread thread_;
    std::atomic<bool> installed_{false};
    HHOOK hook_ = nullptr;
    DWORD threadId_ = 0;
    // Guards seen_, which the hook thread appends to while the test thread reads and clears it.
    std::mutex mutex_;
    std::vector<std::string> seen_;
};

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Installs the observing hook first and the capture hook after it. For each key sequence the test
// counts triggers and checks whether the key-down reached the observing hook, which shows whether
// the capture hook swallowed it.
TEST(WinCaptureHook, SignalsAndSwallowsKeysByTheSharedRules) {
    LaterHook later;
    ASSERT_TRUE(later.installed());
    std::atomic<int> triggers{0};
    std::vector<std::string> errors;
    CaptureHook hook([&](KeyTime) { ++triggers; }, makePlatformCaptureHook(),
                     [&](const std::string& line) { errors.push_back(line); });
    ASSERT_TRUE(hook.install().ok());
    // The hook thread installs its hook a moment after it starts.
    ASSERT_TRUE(eventually([&] {
        // Print Screen is pressed again on every poll, because a press sent before the hook is in
        // place is never seen.
        sendKeys({{VK_SNAPSHOT, true}, {VK_SNAPSHOT, false}});
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return triggers > 0;
    })) << "the capture hook never saw Print Screen";
    EXPECT_TRUE(errors.empty());

    struct Case {
        const char* what;
        std::initializer_list<std::pair<WORD, bool>> keys;
        WORD key;
        bool signals;
        bool swallowed;
    };
    // Print Screen signals and is swallowed only without Ctrl, Shift or Alt, and auto-repeated
    // downs count as one press. Numpad 5 and Clear with Ctrl and Shift signal but pass through,
    // with or without Alt, while Ctrl alone does not signal.
    const Case cases[] = {
        {"Print Screen", {{VK_SNAPSHOT, true}, {VK_SNAPSHOT, false}}, VK_SNAPSHOT, true, true},
        // Auto-repeat: further key-downs while the key is held are one press.
        {"Print Screen held",
         {{VK_SNAPSHOT, true}, {VK_SNAPSHOT, true}, {VK_SNAPSHOT, true}, {VK_SNAPSHOT, false}},
         VK_SNAPSHOT,
         true,
         true},
        {"Ctrl+Print Screen",
         {{VK_CONTROL, true}, {VK_SNAPSHOT, true}, {VK_SNAPSHOT, false}, {VK_CONTROL, false}},
         VK_SNAPSHOT,
         false,
         false},
        {"Shift+Print Screen",
         {{VK_SHIFT, true}, {VK_SNAPSHOT, true}, {VK_SNAPSHOT, false}, {VK_SHIFT, false}},
         VK_SNAPSHOT,
         false,
         false},
        {"Alt+Print Screen",
         {{VK_MENU, true}, {VK_SNAPSHOT, true}, {VK_SNAPSHOT, false}, {VK_MENU, false}},
         VK_SNAPSHOT,
         false,
         false},
        {"Ctrl+Shift+Numpad 5",
         {{VK_CONTROL, true},
          {VK_SHIFT, true},
          {VK_NUMPAD5, true},
          {VK_NUMPAD5, false},
          {VK_SHIFT, false},
          {VK_CONTROL, false}},
         VK_NUMPAD5,
         true,
         false},
        {"Ctrl+Shift+Clear",
         {{VK_CONTROL, true},
          {VK_SHIFT, true},
          {VK_CLEAR, true},
          {VK_CLEAR, false},
          {VK_SHIFT, false},
          {VK_CONTROL, false}},
         VK_CLEAR,
         true,
         false},
        {"Ctrl+Alt+Shift+Numpad 5",
         {{VK_CONTROL, true},
          {VK_MENU, true},
          {VK_SHIFT, true},
          {VK_NUMPAD5, true},
          {VK_NUMPAD5, false},
          {VK_SHIFT, false},
          {VK_MENU, false},
          {VK_CONTROL, false}},
         VK_NUMPAD5,
         true,
         false},
        {"Ctrl+Numpad 5",
         {{VK_CONTROL, true}, {VK_NUMPAD5, true}, {VK_NUMPAD5, false}, {VK_CONTROL, false}},
         VK_NUMPAD5,
         false,
         false},
    };
    for (const Case& c : cases) {
        // Let the warm-up's or the last case's signals land first.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Cleared after the pause, so the list holds only this case's events.
        later.clear();
        const int before = triggers;
        sendKeys(c.keys);
        // The later hook sees the last key-up only after the capture hook has seen
        // every key before it.
        const std::string lastUp = "up " + std::to_string(c.keys.end()[-1].first);
        ASSERT_TRUE(eventually([&] { return contains(later.seen(), lastUp); })) << c.what;
        if (c.signals) {
            EXPECT_TRUE(eventually([&] { return triggers == before + 1; })) << c.what;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // After another 300 ms the count must have risen by exactly the expected amount, which
        // catches a second trigger from a repeat or a late trigger in a case that must not signal.
        EXPECT_EQ(triggers, before + (c.signals ? 1 : 0)) << c.what;
        const auto seen = later.seen();
        // A swallowed key-down never reaches the later hook, while the matching key-up must always
        // get through.
        EXPECT_EQ(contains(seen, "down " + std::to_string(c.key)), !c.swallowed) << c.what;
        EXPECT_TRUE(contains(seen, "up " + std::to_string(c.key))) << c.what;
    }
}

// Creates a plain STATIC window with WS_EX_APPWINDOW. Hiding the taskbar button must swap that
// style for WS_EX_TOOLWINDOW, and showing it must remove WS_EX_TOOLWINDOW again.
TEST(WinWindowStyle, HidesAndShowsTheTaskbarButtonOfAWindow) {
    HWND window = CreateWindowExW(WS_EX_APPWINDOW, L"STATIC", L"kb", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                                  100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(setTaskbarButtonHidden(window, true).ok());
    LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
    EXPECT_TRUE(style & WS_EX_TOOLWINDOW);
    EXPECT_FALSE(style & WS_EX_APPWINDOW);
    ASSERT_TRUE(setTaskbarButtonHidden(window, false).ok());
    style = GetWindowLongPtrW(window, GWL_EXSTYLE);
    EXPECT_FALSE(style & WS_EX_TOOLWINDOW);
    DestroyWindow(window);

    // The destroyed handle makes the style change fail, and the error must carry the system's text
    // for an invalid window handle.
    Status gone = setTaskbarButtonHidden(window, true);
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error(), "Could not change the taskbar state of the window: " +
                                services::win::errorText(ERROR_INVALID_WINDOW_HANDLE));
}

}  // namespace
}  // namespace kb::shell
