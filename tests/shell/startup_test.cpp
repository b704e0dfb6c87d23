/*
 * Tests showMainWindow and runStartupSequence against a fake registry that records the messages
 * sent to each labelled window and can fail chosen ones. The startup steps are three callbacks
 * that run in order. A failing step ends the sequence before any window message, and the launch
 * flags decide whether main is shown or only hidden.
 */
#include "shell/startup.h"

#include <gtest/gtest.h>

#include "shell/fakes/fake_window_control.h"
#include "shell/window_sequences.h"

namespace kb::shell {
namespace {

// The full message list expected for main, compared whole, so any change in order or content
// fails.
const std::vector<std::string> kShowSequence = {
    "fullscreen off", "always on top off", "decorations on", "show", "unminimize", "focus"};

TEST(ShowMainWindow, sendsEveryMessageInOrderEvenWhenEarlierOnesFail) {
    FakeWindowRegistry windows;
    FakeWindowControl& main = windows.add("main");
    // Maps a message to the error it returns. Later messages must still be sent after either
    // failure.
    main.failures = {{"fullscreen off", "no"}, {"show", "refused"}};
    showMainWindow(windows);
    EXPECT_EQ(main.messages, kShowSequence);
}

TEST(ShowMainWindow, doesNothingWithoutAMainWindow) {
    FakeWindowRegistry windows;
    FakeWindowControl& capture = windows.add("capture");
    showMainWindow(windows);
    EXPECT_TRUE(capture.messages.empty());
}

TEST(StartupSequence, runsTheStepsInOrderAndShowsMainOnANormalStart) {
    FakeWindowRegistry windows;
    FakeWindowControl& main = windows.add("main");
    std::vector<std::string> order;
    StartupSteps steps{[&] {
                           order.push_back("shortcuts");
                           return Status{};
                       },
                       [&] {
                           order.push_back("hook");
                           return Status{};
                       },
                       [&] {
                           order.push_back("tray");
                           return Status{};
                       }};
    ASSERT_TRUE(runStartupSequence({"kestrelbay"}, windows, steps).ok());
    EXPECT_EQ(order, (std::vector<std::string>{"shortcuts", "hook", "tray"}));
    EXPECT_EQ(main.messages, kShowSequence);
}

TEST(StartupSequence, keepsMainHiddenOnALoginStartAndACaptureLaunch) {
    // The uppercase spelling is expected to count as the login-start flag too.
    for (const char* flag : {"--STARTUP", "--capture"}) {
        FakeWindowRegistry windows;
        FakeWindowControl& main = windows.add("main");
        // Default-constructed steps still let the sequence succeed.
        ASSERT_TRUE(runStartupSequence({"kestrelbay", flag}, windows, {}).ok());
        EXPECT_EQ(main.messages, (std::vector<std::string>{"hide"})) << flag;
    }
}

TEST(StartupSequence, aRefusedShortcutHookThreadsOrTrayEndItBeforeAnyWindowIsShown) {
    const std::vector<std::string> errors = {"Alt+Shift+D is taken", "no hook threads",
                                             "no tray icon"};
    for (size_t failing = 0; failing < errors.size(); ++failing) {
        FakeWindowRegistry windows;
        FakeWindowControl& main = windows.add("main");
        std::vector<std::string> ran;
        // Each callback records its own error text and fails only when its index equals failing.
        // With failing = 1, step 0 records and succeeds, step 1 records and fails, and step 2
        // never runs, so ran holds 2 entries.
        auto step = [&](size_t index) {
            // index is captured by value because the factory's parameter is gone once it returns.
            return [&, index] {
                ran.push_back(errors[index]);
                return failing == index ? Status(fail(errors[index])) : Status{};
            };
        };
        Status s =
            runStartupSequence({"kestrelbay"}, windows, StartupSteps{step(0), step(1), step(2)});
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(s.error(), errors[failing]);
        EXPECT_EQ(ran.size(), failing + 1) << "later steps must not run";
        EXPECT_TRUE(main.messages.empty());
    }
}

}  // namespace
}  // namespace kb::shell
