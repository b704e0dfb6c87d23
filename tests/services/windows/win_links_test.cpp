#include <gtest/gtest.h>

#include <algorithm>

#include "services/links.h"
#include "stand_in_log.h"

namespace kb::services {
namespace {

using testing::StandIn;

TEST(WinLinks, StartsExplorerWithTheAddressAsItsOnlyArgumentWithoutWaiting) {
    StandIn standIn;
    // The hold keeps each explorer.exe running, so the calls returning proves they do not wait.
    standIn.hold();
    auto launcher = makePlatformProcessLauncher();
    // Upper-case scheme, percent escapes, both quote kinds, an ampersand and a fragment must all
    // arrive unchanged.
    const std::string first = "HTTPS://Example.com/a%20b?q='x'&r=\"y\"#top";
    const std::string second = "http://127.0.0.1:8080/";
    // Both return while the first explorer.exe is still running.
    ASSERT_TRUE(openExternalUrl(*launcher, first).ok());
    ASSERT_TRUE(openExternalUrl(*launcher, second).ok());
    // Detached children write their log line later, so this polls for both.
    auto runs = standIn.waitForRuns(2);
    standIn.release();

    ASSERT_EQ(runs.size(), 2u);
    // Detached runs may log in either order. Sorting puts "HTTPS…" first because upper-case
    // letters precede lower-case in byte order.
    std::sort(runs.begin(), runs.end(),
              [](const auto& a, const auto& b) { return a.arguments < b.arguments; });
    for (const auto& run : runs) {
        EXPECT_EQ(std::filesystem::path(run.tool).filename(), "explorer.exe");
        // No input was recorded, meaning explorer.exe's standard input was not a pipe.
        EXPECT_FALSE(run.input);
    }
    EXPECT_EQ(runs[0].arguments, std::vector<std::string>{first});
    EXPECT_EQ(runs[1].arguments, std::vector<std::string>{second});
}

TEST(WinLinks, StartsNothingForAddressesThatAreNotOnTheWeb) {
    StandIn standIn;
    auto launcher = makePlatformProcessLauncher();
    // A file URL, a drive path, a UNC path and a script address are all refused.
    for (const char* url : {"file:///C:/Windows/win.ini", "C:\\Windows\\win.ini",
                            "\\\\server\\share\\x.exe", "javascript:alert(1)"}) {
        EXPECT_FALSE(openExternalUrl(*launcher, url).ok()) << url;
    }
    // A browser start that happened would be written down long before this.
    ASSERT_TRUE(openExternalUrl(*launcher, "https://example.com/").ok());
    const auto runs = standIn.waitForRuns(1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].arguments, std::vector<std::string>{"https://example.com/"});
}

}  // namespace
}  // namespace kb::services
