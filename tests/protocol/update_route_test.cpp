/*
 * Checks that updateRouteFor chooses SelfUpdate on Windows whatever the AppImage path is, and on
 * Linux only when that path is set and not empty. It also checks that thisProgramsUpdateRoute
 * follows the APPIMAGE variable of the running process.
 */
#include "protocol/update_route.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace kb {
namespace {

struct RouteCase {
    HostSystem system;
    std::optional<std::string> appImage;
    UpdateRoute expected;
};

TEST(UpdateRoute, OnlyAnAppImageUpdatesItselfOnLinuxWhileWindowsAlwaysDoes) {
    const RouteCase cases[] = {
        {HostSystem::Linux, "/home/ann/Apps/Kestrelbay_0.4.30_x86_64.AppImage",
         UpdateRoute::SelfUpdate},
        {HostSystem::Linux, std::nullopt, UpdateRoute::PackageManager},
        {HostSystem::Linux, "", UpdateRoute::PackageManager},
        {HostSystem::Windows, std::nullopt, UpdateRoute::SelfUpdate},
        {HostSystem::Windows, "", UpdateRoute::SelfUpdate},
    };
    for (const RouteCase& c : cases) {
        // Each case is labelled with its system and its path, or "unset", so a failure shows which
        // row broke.
        SCOPED_TRACE((c.system == HostSystem::Linux ? "Linux, APPIMAGE " : "Windows, APPIMAGE ") +
                     c.appImage.value_or("unset"));
        EXPECT_EQ(updateRouteFor(c.system, c.appImage), c.expected);
    }
}

#ifndef _WIN32
TEST(UpdateRoute, TheRunningProgramFollowsItsAppImageVariable) {
    // The earlier value is kept and put back at the end, so later tests in the same process see
    // the environment as it was; if it was unset, the unsetenv leaves it unset.
    const char* before = std::getenv("APPIMAGE");
    const std::optional<std::string> saved =
        before ? std::optional<std::string>(before) : std::nullopt;

    ::setenv("APPIMAGE", "/tmp/Kestrelbay.AppImage", 1);
    EXPECT_EQ(thisProgramsUpdateRoute(), UpdateRoute::SelfUpdate);
    ::unsetenv("APPIMAGE");
    EXPECT_EQ(thisProgramsUpdateRoute(), UpdateRoute::PackageManager);

    if (saved) ::setenv("APPIMAGE", saved->c_str(), 1);
}
#endif

}  // namespace
}  // namespace kb
