#include "shell/launch_mode.h"

#include <gtest/gtest.h>

namespace kb::shell {
namespace {

struct Case {
    std::vector<std::string> arguments;
    bool loginStart;
};

TEST(LaunchMode, startupIsRecognisedInAnyLetterCaseButOnlyAsAWholeArgument) {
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
        for (const auto& a : c.arguments) joined += "[" + a + "]";
        EXPECT_EQ(isStartupLaunch(c.arguments), c.loginStart) << joined;
    }
}

}  // namespace
}  // namespace kb::shell
