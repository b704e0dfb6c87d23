#include "shell/startup.h"

#include <gtest/gtest.h>

#include "shell/fakes/fake_window_control.h"
#include "shell/window_commands.h"

namespace kb::shell {
namespace {

const std::vector<std::string> kShowSequence = {"fullscreen off", "always on top off", "decorations on",
                                                "show", "unminimize", "focus"};

TEST(ShowMainWindow, sendsEveryMessageInOrderEvenWhenEarlierOnesFail) {
    FakeWindowRegistry windows;
    FakeWindowControl& main = windows.add("main");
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
    StartupSteps steps{[&] { order.push_back("shortcuts"); return Status{}; },
                       [&] { order.push_back("hook"); },
                       [&] { order.push_back("tray"); return Status{}; }};
    ASSERT_TRUE(runStartupSequence({"kestrelbay"}, windows, steps).ok());
    EXPECT_EQ(order, (std::vector<std::string>{"shortcuts", "hook", "tray"}));
    EXPECT_EQ(main.messages, kShowSequence);
}

TEST(StartupSequence, keepsMainHiddenOnALoginStart) {
    FakeWindowRegistry windows;
    FakeWindowControl& main = windows.add("main");
    ASSERT_TRUE(runStartupSequence({"kestrelbay", "--STARTUP"}, windows, {}).ok());
    EXPECT_EQ(main.messages, (std::vector<std::string>{"hide"}));
}

TEST(StartupSequence, aRefusedShortcutOrTrayEndsItBeforeAnyWindowIsShown) {
    for (int failing = 0; failing < 2; ++failing) {
        FakeWindowRegistry windows;
        FakeWindowControl& main = windows.add("main");
        bool trayBuilt = false;
        StartupSteps steps{[&] { return failing == 0 ? Status(fail("Alt+Shift+D is taken")) : Status{}; },
                           [] {},
                           [&] {
                               trayBuilt = true;
                               return failing == 1 ? Status(fail("no tray icon")) : Status{};
                           }};
        Status s = runStartupSequence({"kestrelbay"}, windows, steps);
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(s.error(), failing == 0 ? "Alt+Shift+D is taken" : "no tray icon");
        EXPECT_EQ(trayBuilt, failing == 1);
        EXPECT_TRUE(main.messages.empty());
    }
}

}  // namespace
}  // namespace kb::shell
