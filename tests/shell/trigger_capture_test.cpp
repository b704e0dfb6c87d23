#include "shell/trigger_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "shell/fakes/fake_window_control.h"

namespace kb::shell {
namespace {

using namespace std::chrono_literals;

TEST(MillisSinceEpoch, countsWholeMillisecondsAndGivesZeroBefore1970) {
    using std::chrono::system_clock;
    const system_clock::time_point epoch{};
    EXPECT_EQ(millisSinceEpoch(epoch + 1700000000s + 123'999'999ns), 1700000000123u);
    EXPECT_EQ(millisSinceEpoch(epoch), 0u);
    EXPECT_EQ(millisSinceEpoch(epoch - 1ms), 0u);
    EXPECT_EQ(millisSinceEpoch(epoch - 86400s), 0u);
}

// A clock the test moves by hand.
struct ManualClock {
    std::atomic<std::uint64_t> now{1'700'000'000'000};
    TriggerDebounce::Clock clock() {
        return [this] { return now.load(); };
    }
};

TEST(TriggerDebounce, dropsRequestsWithin350MsOfThePreviousOne) {
    struct Case {
        std::uint64_t gap;
        bool secondPasses;
    };
    for (const Case& c : {Case{0, false}, Case{349, false}, Case{350, true}, Case{5000, true}}) {
        ManualClock time;
        TriggerDebounce debounce(time.clock());
        ASSERT_TRUE(debounce.admit());
        time.now += c.gap;
        EXPECT_EQ(debounce.admit(), c.secondPasses) << "gap " << c.gap;
    }
}

TEST(TriggerDebounce, aDroppedRequestRestartsTheWindow) {
    ManualClock time;
    TriggerDebounce debounce(time.clock());
    ASSERT_TRUE(debounce.admit());
    time.now += 200;
    EXPECT_FALSE(debounce.admit());
    time.now += 200;  // 400 ms after the first, 200 after the dropped one
    EXPECT_FALSE(debounce.admit());
    time.now += 350;
    EXPECT_TRUE(debounce.admit());
}

TEST(TriggerDebounce, aHeldKeyRepeatingEvery30MsGivesOneRequest) {
    ManualClock time;
    TriggerDebounce debounce(time.clock());
    int passed = 0;
    for (int repeat = 0; repeat < 100; ++repeat, time.now += 30) passed += debounce.admit();
    EXPECT_EQ(passed, 1);
}

TEST(TriggerDebounce, aClockThatWentBackwardsCountsAsNoTimePassed) {
    ManualClock time;
    TriggerDebounce debounce(time.clock());
    ASSERT_TRUE(debounce.admit());
    time.now -= 10'000;
    EXPECT_FALSE(debounce.admit());
}

TEST(TriggerDebounce, twoThreadsAtTheSameInstantLetExactlyOneThrough) {
    for (int round = 0; round < 200; ++round) {
        ManualClock time;
        TriggerDebounce debounce(time.clock());
        std::atomic<int> passed{0};
        // A spinning start gate: std::barrier never wakes its waiters in the mingw-w64
        // build under Wine (libstdc++ 12's waiting without futexes).
        std::atomic<int> arrived{0};
        auto request = [&] {
            ++arrived;
            while (arrived.load() < 2) std::this_thread::yield();
            passed += debounce.admit();
        };
        std::thread a(request), b(request);
        a.join();
        b.join();
        ASSERT_EQ(passed.load(), 1) << "round " << round;
    }
}

struct RecordingShell {
    FakeWindowRegistry windows;
    std::vector<std::string> events;
    ShellHandle handle() {
        return {&windows, [this](std::string_view e) { events.emplace_back(e); }};
    }
};

TEST(TriggerCapture, emitsCaptureShortcutOnlyWhenTheCaptureWindowExistsAndTheDebounceAdmits) {
    ManualClock time;
    TriggerDebounce debounce(time.clock());
    RecordingShell shell;
    triggerCapture(debounce, shell.handle());
    EXPECT_TRUE(shell.events.empty()) << "no capture window";

    FakeWindowControl& capture = shell.windows.add("capture");
    time.now += 1000;
    triggerCapture(debounce, shell.handle());
    time.now += 100;
    triggerCapture(debounce, shell.handle());
    EXPECT_EQ(shell.events, (std::vector<std::string>{"kestrelbay://capture-shortcut"}));
    EXPECT_TRUE(capture.messages.empty());
}

TEST(CancelCaptureAndShowMain, cancelsHidesTheCaptureWindowAndShowsMainEvenWhenTheHideFails) {
    RecordingShell shell;
    FakeWindowControl& capture = shell.windows.add("capture");
    FakeWindowControl& main = shell.windows.add("main");
    capture.failures = {{"hide", "no"}};
    cancelCaptureAndShowMain(shell.handle());
    EXPECT_EQ(shell.events, (std::vector<std::string>{"kestrelbay://cancel-capture"}));
    EXPECT_EQ(capture.messages, (std::vector<std::string>{"hide"}));
    EXPECT_EQ(main.messages.back(), "focus");
}

TEST(CancelCaptureAndShowMain, withoutACaptureWindowOnlyShowsMain) {
    RecordingShell shell;
    FakeWindowControl& main = shell.windows.add("main");
    cancelCaptureAndShowMain(shell.handle());
    EXPECT_TRUE(shell.events.empty());
    EXPECT_EQ(main.messages.size(), 6u);
}

TEST(OpenConnectionSettings, showsMainThenAsksForTheSettingsOnlyWhenMainExists) {
    RecordingShell shell;
    openConnectionSettings(shell.handle());
    EXPECT_TRUE(shell.events.empty());

    FakeWindowControl& main = shell.windows.add("main");
    openConnectionSettings(shell.handle());
    EXPECT_EQ(main.messages.back(), "focus");
    EXPECT_EQ(shell.events, (std::vector<std::string>{"kestrelbay://open-settings"}));
}

}  // namespace
}  // namespace kb::shell
