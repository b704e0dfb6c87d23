/*
 * Tests the capture triggers. TriggerDebounce admits a request only when at least 350 ms of clock
 * time have passed since the previous one, and a dropped request restarts that window.
 * admitKeyPress judges key presses by their 32-bit key time stamps: it drops a repeated stamp
 * however late it arrives, compares stamps across their wrap, and forgets them after long clock
 * gaps. A manual clock drives it. triggerCapture, cancelCaptureAndShowMain and
 * openConnectionSettings are checked against a fake window registry with a recorded event sink.
 */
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
    // 1,700,000,000 s plus 123.999999 ms gives 1700000000123, so the fraction is truncated, not
    // rounded.
    EXPECT_EQ(millisSinceEpoch(epoch + 1700000000s + 123'999'999ns), 1700000000123u);
    EXPECT_EQ(millisSinceEpoch(epoch), 0u);
    // Times before the epoch give 0, whether 1 ms or a day earlier, instead of wrapping the
    // unsigned result.
    EXPECT_EQ(millisSinceEpoch(epoch - 1ms), 0u);
    EXPECT_EQ(millisSinceEpoch(epoch - 86400s), 0u);
}

// A clock the test moves by hand.
struct ManualClock {
    // Atomic because the two-thread test reads the clock from both threads. The value is only a
    // base that the tests add gaps to.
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
    // 349 ms drops and 350 ms passes, so the window covers gaps under 350 ms.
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
    // The window now runs from the dropped request at 400 ms, so the next admit needs 750 ms.
    time.now += 200;  // 400 ms after the first, 200 after the dropped one
    EXPECT_FALSE(debounce.admit());
    time.now += 350;
    EXPECT_TRUE(debounce.admit());
}

// X's default auto-repeat: the first repeat 660 ms after the press, then one every 40 ms,
// each a release and a press with one time stamp. The clock moves with the key events.
TEST(TriggerDebounce, aKeyHeldForTwoSecondsGivesOneRequestAndItsNextPressAnother) {
    ManualClock time;
    TriggerDebounce debounce(time.clock());
    // press() passes only a press that is not an auto-repeat. Here a repeat is a release and a
    // press with the same stamp, and the 660 ms gap alone would pass the debounce.
    HeldKeys keys;
    const KeyTime down = 50'000;
    int passed = 0;
    // Maps a key time onto the clock, so the key down lands on the base value.
    auto at = [&](KeyTime t) { time.now = 1'700'000'000'000 + (t - down); };
    at(down);
    if (keys.press(107, down)) passed += debounce.admitKeyPress(down);
    // Repeats at 660, 700 … 1980 ms, 34 in all, each of them dropped.
    for (KeyTime t = down + 660; t < down + 2000; t += 40) {
        at(t);
        keys.release(107, t);
        if (keys.press(107, t)) passed += debounce.admitKeyPress(t);
    }
    keys.release(107, down + 2000);
    EXPECT_EQ(passed, 1);
    at(down + 2100);
    // A new press after a real release, 2100 ms after the first, counts again.
    if (keys.press(107, down + 2100)) passed += debounce.admitKeyPress(down + 2100);
    EXPECT_EQ(passed, 2);
}

TEST(TriggerDebounce, onePressSeenByTwoPathsCountsOnceHoweverLateTheSecondArrives) {
    for (std::uint64_t lateBy : {5u, 349u, 1500u, 60'000u}) {
        ManualClock time;
        TriggerDebounce debounce(time.clock());
        // Once passed, stamp 90'000 is refused however late the same stamp arrives again, even
        // after 60 s.
        ASSERT_TRUE(debounce.admitKeyPress(90'000));  // the hook, at once
        time.now += lateBy;
        EXPECT_FALSE(debounce.admitKeyPress(90'000)) << "the grab, " << lateBy << " ms late";
        time.now += 400;
        EXPECT_TRUE(debounce.admit()) << "a tray click 400 ms later still passes";
    }
}

// Handled 1 ms apart, but judged by stamps: 90'500 is 500 after 90'000 and passes, while 90'700 is
// 200 after 90'500 and drops.
TEST(TriggerDebounce, keyPressesHandledTogetherLateAreAsFarApartAsTheirTimeStamps) {
    ManualClock time;
    TriggerDebounce debounce(time.clock());
    time.now += 1500;  // the main thread was busy; three presses wait in its queue
    EXPECT_TRUE(debounce.admitKeyPress(90'000));
    time.now += 1;
    EXPECT_TRUE(debounce.admitKeyPress(90'500));
    time.now += 1;
    EXPECT_FALSE(debounce.admitKeyPress(90'700));
}

// 90'000 is older than 91'000 and drops. The newest stamp stays 91'000, so 91'400, at 400 later,
// passes even though the clock moved only 1 ms.
TEST(TriggerDebounce, anOlderPressArrivingLateIsDroppedAndDoesNotMoveTheWindow) {
    ManualClock time;
    TriggerDebounce debounce(time.clock());
    ASSERT_TRUE(debounce.admitKeyPress(91'000));
    time.now += 1500;
    EXPECT_FALSE(debounce.admitKeyPress(90'000));
    time.now += 1;
    EXPECT_TRUE(debounce.admitKeyPress(91'400)) << "400 ms after the newest press";
}

// The clock-time request at 0 drops the press 100 ms later. Its twin drops as the same stamp, and
// 90'500 passes at 500 after 90'000.
TEST(TriggerDebounce, aKeyPressRightAfterATrayClickIsDroppedAndSoIsItsLateTwin) {
    ManualClock time;
    TriggerDebounce debounce(time.clock());
    ASSERT_TRUE(debounce.admit());
    time.now += 100;
    EXPECT_FALSE(debounce.admitKeyPress(90'000));
    time.now += 900;
    EXPECT_FALSE(debounce.admitKeyPress(90'000));
    EXPECT_TRUE(debounce.admitKeyPress(90'500));
}

TEST(TriggerDebounce, keyTimeStampsCompareAcrossTheirWrap) {
    ManualClock time;
    TriggerDebounce debounce(time.clock());
    // Forward distance across the wrap: 0x100 + 0xF0 = 496 ms, which passes. 0xFFFFFFF0 is then
    // 256 behind 0xF0, so it is older and drops.
    ASSERT_TRUE(debounce.admitKeyPress(0xFFFF'FF00u));
    time.now += 496;
    EXPECT_TRUE(debounce.admitKeyPress(0x0000'00F0u));
    time.now += 10;
    EXPECT_FALSE(debounce.admitKeyPress(0xFFFF'FFF0u)) << "older than the last one";
}

TEST(TriggerDebounce, anHourOldKeyStampIsForgotten) {
    ManualClock time;
    TriggerDebounce debounce(time.clock());
    ASSERT_TRUE(debounce.admitKeyPress(90'000));
    // After two hours of clock time, an older stamp passes as if none had been seen.
    time.now += 2 * 60 * 60 * 1000;
    EXPECT_TRUE(debounce.admitKeyPress(80'000)) << "a restarted X server counts from 0 again";
}

TEST(TriggerDebounce, aClockThatWentBackwardsCountsAsNoTimePassed) {
    ManualClock time;
    TriggerDebounce debounce(time.clock());
    ASSERT_TRUE(debounce.admit());
    // A clock 10 s behind counts as 0 ms elapsed, so the request is still inside the window.
    time.now -= 10'000;
    EXPECT_FALSE(debounce.admit());
}

TEST(TriggerDebounce, twoThreadsAtTheSameInstantLetExactlyOneThrough) {
    // Two hundred rounds give the race many chances to let both threads through.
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

// handle() pairs the registry with a sink that records each event name sent to the shell.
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
    // Without a capture window, nothing is emitted.
    EXPECT_TRUE(shell.events.empty()) << "no capture window";

    FakeWindowControl& capture = shell.windows.add("capture");
    time.now += 1000;
    triggerCapture(debounce, shell.handle());
    time.now += 100;
    triggerCapture(debounce, shell.handle());
    // The call at +100 ms falls inside the 350 ms window. The capture window gets the event only
    // and no window messages.
    EXPECT_EQ(shell.events, (std::vector<std::string>{"kestrelbay://capture-shortcut"}));
    EXPECT_TRUE(capture.messages.empty());

    time.now += 1000;
    triggerCapture(debounce, shell.handle(), KeyTime{5000});
    time.now += 1500;
    // Same stamp 5000 arriving 1.5 s later is the twin and drops, leaving two events.
    triggerCapture(debounce, shell.handle(), KeyTime{5000});
    EXPECT_EQ(shell.events.size(), 2u) << "a key press with its late twin";
}

TEST(CancelCaptureAndShowMain, cancelsHidesTheCaptureWindowAndShowsMainEvenWhenTheHideFails) {
    RecordingShell shell;
    FakeWindowControl& capture = shell.windows.add("capture");
    FakeWindowControl& main = shell.windows.add("main");
    // The hide fails, yet the cancel event is still sent and main is still shown through to focus.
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
    // Six messages: the whole show sequence for main.
    EXPECT_EQ(main.messages.size(), 6u);
}

TEST(OpenConnectionSettings, showsMainThenAsksForTheSettingsOnlyWhenMainExists) {
    RecordingShell shell;
    // Without a main window, neither the window messages nor the settings event are sent.
    openConnectionSettings(shell.handle());
    EXPECT_TRUE(shell.events.empty());

    FakeWindowControl& main = shell.windows.add("main");
    openConnectionSettings(shell.handle());
    EXPECT_EQ(main.messages.back(), "focus");
    EXPECT_EQ(shell.events, (std::vector<std::string>{"kestrelbay://open-settings"}));
}

}  // namespace
}  // namespace kb::shell
