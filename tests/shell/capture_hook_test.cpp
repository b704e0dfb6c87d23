/*
 * Checks the capture hook's key classification against a table, then drives CaptureHook through a
 * fake platform hook. The live tests confirm three things: signals reach the trigger in order with
 * their time stamps, only one hook at a time holds the signal slot, and stop or destruction ends
 * the hook loop and frees the slot. The fake's run() plays scripted keys on the hook thread and
 * then blocks until stop(). Triggers collects what the trigger callback receives and lets the test
 * wait for a count.
 */
#include "shell/capture_hook.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace kb::shell {
namespace {

// One row of the classification table; what is streamed into a failure message so it names the
// failing row.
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
    // Print Screen is taken only on key down with no modifier. The numpad chord needs Ctrl and
    // Shift both down and tolerates Alt. It also accepts Clear, the key Numpad 5 gives with Num
    // Lock off, while the main-row 5 and the same keys released never match.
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

// A platform hook whose loop the test drives: run() sends what `keys` says, then waits
// for stop() like a real hook loop.
class FakePlatformHook : public PlatformCaptureHook {
  public:
    // Called on the hook thread inside run(), so the EXPECTs it holds check results there.
    std::function<void()> keys;
    // Atomic because the hook thread writes these while the test thread reads them.
    std::atomic<bool> ran{false};
    std::atomic<bool> returned{false};

    void run(const WriteError&) override {
        ran = true;
        if (keys) keys();
        std::unique_lock lock(mutex_);
        // The predicate lets a stop() that arrives before this wait still end the loop instead of
        // blocking forever.
        stopped_.wait(lock, [this] { return stopping_; });
        returned = true;
    }
    void stop() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        stopped_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
};

// Triggers received by the signal thread, with a wait for a count.
struct Triggers {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<KeyTime> times;
    CaptureHook::Trigger trigger() {
        // Runs on the signal thread; each time stamp is appended under the lock, then every waiter
        // is woken.
        return [this](KeyTime time) {
            std::lock_guard lock(mutex);
            times.push_back(time);
            changed.notify_all();
        };
    }
    bool waitFor(size_t count) {
        std::unique_lock lock(mutex);
        // Gives false after ten seconds short of count, so a lost signal fails the ASSERT instead
        // of hanging the test.
        return changed.wait_for(lock, std::chrono::seconds(10),
                                [&] { return times.size() >= count; });
    }
    std::vector<KeyTime> seen() {
        std::lock_guard lock(mutex);
        return times;
    }
};

TEST(CaptureHook, deliversEachSignalWithItsTimeStampInOrderAndSendsNothingForRepeats) {
    sendCaptureSignal(1);  // before the install: goes nowhere
    Triggers triggers;
    auto platform = std::make_unique<FakePlatformHook>();
    platform->keys = [] {
        // The results show which keys are swallowed. The repeat at 760 is swallowed but sends no
        // signal, the release passes, and Ctrl+Shift+Clear signals at 1500 yet passes.
        EXPECT_TRUE(applyCaptureHookRules(vk::kSnapshot, {}, true, false, 100));
        EXPECT_TRUE(applyCaptureHookRules(vk::kSnapshot, {}, true, true, 760)) << "repeat";
        EXPECT_FALSE(applyCaptureHookRules(vk::kSnapshot, {}, false, false, 900));
        EXPECT_FALSE(applyCaptureHookRules(vk::kClear, {true, true, false}, true, false, 1500));
    };
    CaptureHook hook(triggers.trigger(), std::move(platform), [](const std::string&) {});
    ASSERT_TRUE(hook.install().ok());
    // Two signals, 100 and 1500, come from the scripted keys; 2000 then arrives through
    // sendCaptureSignal directly.
    ASSERT_TRUE(triggers.waitFor(2));
    sendCaptureSignal(2000);
    ASSERT_TRUE(triggers.waitFor(3));
    EXPECT_EQ(triggers.seen(), (std::vector<KeyTime>{100, 1500, 2000}));
}

TEST(CaptureHook, aSecondHookStartsNothingWhileTheFirstHoldsTheSignal) {
    Triggers first;
    CaptureHook hook(first.trigger(), std::make_unique<FakePlatformHook>(),
                     [](const std::string&) {});
    ASSERT_TRUE(hook.install().ok());

    Triggers second;
    auto secondPlatform = std::make_unique<FakePlatformHook>();
    FakePlatformHook* secondHook = secondPlatform.get();
    CaptureHook other(second.trigger(), std::move(secondPlatform), [](const std::string&) {});
    ASSERT_TRUE(other.install().ok());
    sendCaptureSignal(7);
    ASSERT_TRUE(first.waitFor(1));
    // install() reports success for the second hook, yet its platform loop never starts and the
    // signal at 7 reaches only the first.
    EXPECT_TRUE(second.seen().empty());
    EXPECT_FALSE(secondHook->ran);
}

TEST(CaptureHook, stoppingEndsTheHookLoopJoinsBothThreadsAndFreesTheSignal) {
    Triggers triggers;
    auto platform = std::make_unique<FakePlatformHook>();
    FakePlatformHook* fake = platform.get();
    auto hook = std::make_unique<CaptureHook>(triggers.trigger(), std::move(platform),
                                              [](const std::string&) {});
    ASSERT_TRUE(hook->install().ok());
    hook->stop();
    EXPECT_TRUE(fake->returned) << "stop() returns only once the hook thread has ended";
    sendCaptureSignal(5);  // the slot is free: goes nowhere
    hook.reset();
    EXPECT_TRUE(triggers.seen().empty());

    // The slot can be taken again, and a hook destroyed while running is stopped too.
    Triggers again;
    auto next = std::make_unique<FakePlatformHook>();
    FakePlatformHook* nextFake = next.get();
    {
        // Leaving this block destroys second while its fake is still blocked in run(), so the
        // destructor has to end that loop for the test to finish.
        CaptureHook second(again.trigger(), std::move(next), [](const std::string&) {});
        ASSERT_TRUE(second.install().ok());
        sendCaptureSignal(6);
        ASSERT_TRUE(again.waitFor(1));
        // The signal thread can deliver before the hook thread has got going.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!nextFake->ran && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(nextFake->ran);
    }
    // Only 6 arrives; the 5 sent while the slot was free is not kept for the next hook.
    EXPECT_EQ(again.seen(), (std::vector<KeyTime>{6}));
}

}  // namespace
}  // namespace kb::shell
