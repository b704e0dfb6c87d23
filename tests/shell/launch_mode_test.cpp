/*
 * Checks how launch arguments are read: which argument lists count as a startup or a capture
 * launch, that both of these start hidden, and what a second launch of a running instance asks
 * for.
 */
#include "shell/launch_mode.h"

#include <gtest/gtest.h>

namespace kb::shell {
namespace {

// One argument list, program path first, and whether it must count as a startup launch.
struct Case {
    std::vector<std::string> arguments;
    bool loginStart;
};

TEST(LaunchMode, startupIsRecognisedInAnyLetterCaseButOnlyAsAWholeArgument) {
    // The flag must equal --startup apart from letter case: a value suffix, missing dashes or a
    // leading space all fail, any position after the program path counts, and an empty list is no
    // startup.
    const std::vector<Case> cases = {
        {{"/usr/bin/kestrelbay"}, false},
        {{"/usr/bin/kestrelbay", "--startup"}, true},
        {{"/usr/bin/kestrelbay", "--STARTUP"}, true},
        {{"/usr/bin/kestrelbay", "--StartUp"}, true},
        {{"/usr/bin/kestrelbay", "--startup=1"}, false},
        {{"/usr/bin/kestrelbay", "startup"}, false},
        {{"/usr/bin/kestrelbay", " --startup"}, false},
        {{"/usr/bin/kestrelbay", "-x", "--startup"}, true},
        {{}, false},
    };
    for (const Case& c : cases) {
        std::string joined;
        // Brackets show leading spaces and empty lists in the failure message.
        for (const auto& a : c.arguments) joined += "[" + a + "]";
        EXPECT_EQ(isStartupLaunch(c.arguments), c.loginStart) << joined;
    }
}

TEST(LaunchMode, captureIsRecognisedLikeStartupAndBothStartHidden) {
    EXPECT_TRUE(isCaptureLaunch({"kestrelbay", "--Capture"}));
    EXPECT_FALSE(isCaptureLaunch({"kestrelbay", "--capture=1"}));
    EXPECT_FALSE(isCaptureLaunch({"kestrelbay", "--startup"}));
    EXPECT_TRUE(startsHidden({"kestrelbay", "--capture"}));
    EXPECT_TRUE(startsHidden({"kestrelbay", "--startup"}));
    EXPECT_FALSE(startsHidden({"kestrelbay"}));
}

TEST(SecondLaunch, showsMainAsksForACaptureOrDoesNothing) {
    struct Launch {
        std::vector<std::string> arguments;
        SecondLaunchAction action;
    };
    // A plain launch shows the main window and startup alone does nothing; when both flags are
    // given, the capture wins.
    const std::vector<Launch> launches = {
        {{"kestrelbay"}, SecondLaunchAction::ShowMainWindow},
        {{"kestrelbay", "--STARTUP"}, SecondLaunchAction::Nothing},
        {{"kestrelbay", "--capture"}, SecondLaunchAction::TriggerCapture},
        {{"kestrelbay", "--startup", "--capture"}, SecondLaunchAction::TriggerCapture},
    };
    for (const Launch& l : launches) {
        // Every list here holds at least the program name, so back() always has an element.
        EXPECT_EQ(secondLaunchAction(l.arguments), l.action) << l.arguments.back();
    }
}

}  // namespace
}  // namespace kb::shell
