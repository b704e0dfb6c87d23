#include "shell/capture_hook.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace kb::shell {
namespace {

struct RuleCase {
    const char* what;
    std::uint32_t virtualKey;
    HookModifiers modifiers;
    bool keyDown;
    HookDecision expected;
};

constexpr HookModifiers kNone{};
constexpr HookModifiers kCtrl{true, false, false};
constexpr HookModifiers kShift{false, true, false};
constexpr HookModifiers kAlt{false, false, true};
constexpr HookModifiers kCtrlShift{true, true, false};
constexpr HookModifiers kCtrlAltShift{true, true, true};
constexpr HookDecision kPass{false, false};
constexpr HookDecision kSignalAndPass{true, false};
constexpr HookDecision kSignalAndSwallow{true, true};

TEST(CaptureHookRules, classifyEveryKeyOfTheTable) {
    const RuleCase cases[] = {
        {"plain Print Screen", vk::kSnapshot, kNone, true, kSignalAndSwallow},
        {"Ctrl+Print Screen", vk::kSnapshot, kCtrl, true, kPass},
        {"Shift+Print Screen", vk::kSnapshot, kShift, true, kPass},
        {"Alt+Print Screen", vk::kSnapshot, kAlt, true, kPass},
        {"Print Screen released", vk::kSnapshot, kNone, false, kPass},
        {"Ctrl+Shift+Numpad 5", vk::kNumpad5, kCtrlShift, true, kSignalAndPass},
        {"Ctrl+Shift+Clear (Num Lock off)", vk::kClear, kCtrlShift, true, kSignalAndPass},
        {"Ctrl+Alt+Shift+Numpad 5", vk::kNumpad5, kCtrlAltShift, true, kSignalAndPass},
        {"Ctrl+Numpad 5", vk::kNumpad5, kCtrl, true, kPass},
        {"Shift+Clear", vk::kClear, kShift, true, kPass},
        {"plain Numpad 5", vk::kNumpad5, kNone, true, kPass},
        {"Ctrl+Shift+Numpad 5 released", vk::kNumpad5, kCtrlShift, false, kPass},
        {"Ctrl+Shift+5 of the main row", '5', kCtrlShift, true, kPass},
        {"Alt+Shift+D", 'D', {false, true, true}, true, kPass},
    };
    for (const RuleCase& c : cases) {
        EXPECT_EQ(classifyHookKey(c.virtualKey, c.modifiers, c.keyDown), c.expected) << c.what;
    }
}

// The process-wide capture signal can be installed once per process, so one test covers
// the whole path: hook thread -> channel -> signal thread -> trigger.
TEST(InstallCaptureHook, deliversEachHookSignalToTheTriggerOnceAndStartsNothingOnASecondCall) {
    std::mutex mutex;
    std::condition_variable changed;
    int triggers = 0;
    auto waitFor = [&](int count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return triggers >= count; });
    };
    sendCaptureSignal();  // before the install: goes nowhere

    ASSERT_TRUE(installCaptureHook(
                    [&] {
                        std::lock_guard lock(mutex);
                        ++triggers;
                        changed.notify_all();
                    },
                    [] {
                        EXPECT_TRUE(applyCaptureHookRules(vk::kSnapshot, {}, true));
                        EXPECT_FALSE(applyCaptureHookRules(vk::kClear, {true, true, false}, true));
                        EXPECT_FALSE(applyCaptureHookRules(vk::kSnapshot, {}, false));
                    })
                    .ok());
    ASSERT_TRUE(waitFor(2));

    std::atomic<bool> secondHookRan{false};
    std::atomic<int> secondTriggers{0};
    ASSERT_TRUE(installCaptureHook([&] { ++secondTriggers; }, [&] { secondHookRan = true; }).ok());
    sendCaptureSignal();
    ASSERT_TRUE(waitFor(3));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(triggers, 3);
    }
    EXPECT_FALSE(secondHookRan);
    EXPECT_EQ(secondTriggers, 0);
}

}  // namespace
}  // namespace kb::shell
