/*
 * Tests openExternalUrl with a fake launcher. Every absolute http or https address, in any letter
 * case, starts the platform's opener detached with the address as its only argument. Anything else
 * is refused and launches nothing. When the launcher cannot start the opener, its message comes
 * back unchanged.
 */
#include "services/links.h"

#include <gtest/gtest.h>

#include "services/fakes/fake_process_launcher.h"

namespace kb::services {
namespace {

#ifdef _WIN32
// The expected opener is explorer.exe on Windows and xdg-open on other systems.
const std::string kOpener = "explorer.exe";
#else
const std::string kOpener = "xdg-open";
#endif

TEST(OpenExternalUrl, startsTheLinkOpenerWithTheAddressForEveryWebAddress) {
    // The cases mix the scheme's letter case, a port, a query with a fragment, and an IPv6 host.
    for (const std::string url : {"https://cloud.kestrelbay.app", "HTTPS://Example.com/a?b=1#c",
                                  "http://localhost:4000/", "hTtP://[::1]:8080/x"}) {
        FakeProcessLauncher launcher;
        ASSERT_TRUE(openExternalUrl(launcher, url).ok()) << url;
        ASSERT_EQ(launcher.launches().size(), 1u) << url;
        EXPECT_EQ(launcher.launches()[0].call, (ProgramCall{kOpener, {url}}));
        EXPECT_TRUE(launcher.launches()[0].detached);
    }
}

// The cases cover local and network paths, other schemes, a missing or empty host, a leading
// space, an inner space or newline, and addresses with no scheme.
TEST(OpenExternalUrl, refusesEverythingButAbsoluteWebAddressesAndStartsNothing) {
    for (const std::string url :
         {"", "/etc/passwd", "C:\\Users\\me\\file.html", "\\\\server\\share\\page.html",
          "file:///etc/passwd", "FILE://C:/x", "ftp://example.com", "javascript:alert(1)",
          "https:", "https://", "http:///path", "https:example.com", " https://example.com",
          "https://exa mple.com", "https://example.com\n--x", "example.com", "mailto:a@b.c"}) {
        FakeProcessLauncher launcher;
        const Status s = openExternalUrl(launcher, url);
        EXPECT_FALSE(s.ok()) << url;
        EXPECT_TRUE(launcher.launches().empty()) << url;
    }
}

TEST(OpenExternalUrl, failsWithTheLaunchersMessage) {
    FakeProcessLauncher launcher;
    launcher.failToStart("xdg-open: not found");
    const Status s = openExternalUrl(launcher, "https://example.com");
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), "xdg-open: not found");
}

}  // namespace
}  // namespace kb::services
