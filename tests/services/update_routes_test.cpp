/*
 * Checks that makeUpdaterFor picks the updater by route. A package-managed copy refuses every
 * update, even one under the trusted prefix, and launches nothing. A self-updating copy gets the
 * platform updater, which still rejects a URL outside the prefix before it launches anything.
 */
#include "services/update_routes.h"

#include <gtest/gtest.h>

#include "services/fakes/fake_process_launcher.h"

namespace kb::services {
namespace {

constexpr std::string_view kPrefix = "https://kestrelbay.app/downloads/";

TEST(UpdateRoutes, APackageInstalledCopyRefusesEvenATrustedReleaseAndStartsNothing) {
    FakeProcessLauncher launcher;
    auto updater = makeUpdaterFor(UpdateRoute::PackageManager, launcher, std::string(kPrefix));
    // One installer of each platform's kind, both under the trusted prefix, so the refusal rests
    // on the route alone.
    for (const char* url : {"https://kestrelbay.app/downloads/Kestrelbay_0.5.0_x86_64.AppImage",
                            "https://kestrelbay.app/downloads/Kestrelbay_0.5.0_x64-setup.exe"}) {
        SCOPED_TRACE(url);
        auto started = updater->downloadAndStartUpdate({url, "0.5.0", std::nullopt});
        ASSERT_FALSE(started.ok());
        EXPECT_EQ(started.error(), kUpdatedByPackageManager);
    }
    EXPECT_TRUE(launcher.launches().empty());
}

TEST(UpdateRoutes, ASelfUpdatingCopyGetsThePlatformsUpdaterWithItsUrlCheck) {
    FakeProcessLauncher launcher;
    auto updater = makeUpdaterFor(UpdateRoute::SelfUpdate, launcher, std::string(kPrefix));
    auto started =
        updater->downloadAndStartUpdate({"https://evil.example/x.AppImage", "0.5.0", std::nullopt});
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error(), kUntrustedUpdateUrl);
    EXPECT_TRUE(launcher.launches().empty());
}

}  // namespace
}  // namespace kb::services
