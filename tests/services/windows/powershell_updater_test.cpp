#include "services/windows/powershell_updater.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "services/platform.h"
#include "services/powershell.h"
#include "services/windows_update_script.h"
#include "stand_in_log.h"

namespace kb::services {
namespace {

using testing::ScopedWinEnv;
using testing::StandIn;
using testing::StandInsOnPath;
using testing::TempFolder;

// The trusted prefix given to every updater below. An address outside it, or one differing only in
// letter case, is refused.
constexpr const char* kPrefix = "https://kestrelbay.app/downloads/";

class PowerShellUpdate : public ::testing::Test {
  protected:
    StandInsOnPath tools;
    StandIn standIn;
    std::unique_ptr<ProcessLauncher> launcher = makePlatformProcessLauncher();
    // The updater keeps a reference to *launcher. launcher is declared above it, so it is built
    // first and destroyed last.
    PowerShellUpdater updater{*launcher, {kPrefix, std::nullopt}};
};

TEST_F(PowerShellUpdate, RunsTheUpdateScriptInPowerShellAndAnswersTheInstallersPath) {
    TempFolder base;
    // The folder name holds both an ASCII apostrophe and a typographic one, so the temporary path
    // carries quotes that the script has to escape.
    const std::filesystem::path temp = base.path() / platform::pathFromText("Ann O'Hara\u2019s");
    std::filesystem::create_directories(temp);
    // TMP and TEMP both point at the odd folder, because Windows reads TMP first and falls back to
    // TEMP when choosing the temporary folder.
    ScopedWinEnv tmp(L"TMP", temp.c_str());
    ScopedWinEnv tempVariable(L"TEMP", temp.c_str());
    // A plain address may still hold a quote, which the script must escape.
    const std::string url = "https://kestrelbay.app/downloads/v1.2/Kestrelbay-'x'.exe";

    auto started = updater.downloadAndStartUpdate({url, "1.2.3-rc.1", " abcdef0123\n"});
    ASSERT_TRUE(started.ok()) << started.error();
    const std::string installer =
        platform::pathText(platform::temporaryFolder() / "Kestrelbay_1.2.3.1_x64-setup.exe");
    EXPECT_EQ(started->path, installer);
    // The answered path keeps the quoted folder name unchanged, so escaping happens only inside
    // the script.
    EXPECT_NE(started->path.find("Ann O'Hara\u2019s"), std::string::npos) << started->path;

    const auto runs = standIn.runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(std::filesystem::path(runs[0].tool).filename(), "powershell.exe");
    // powershell.exe gets exactly four flags and the script. The script downloads to the installer
    // path plus ".download" before using the final path.
    EXPECT_EQ(runs[0].arguments,
              (std::vector<std::string>{
                  "-NoProfile", "-ExecutionPolicy", "Bypass", "-Command",
                  updateScript(installer + ".download", installer, url, "ABCDEF0123")}));
    // The partial path sits inside a single-quoted PowerShell literal, with the folder's quotes
    // escaped.
    EXPECT_NE(runs[0].arguments.back().find("$partial='" + escapePowerShellLiteral(installer) +
                                            ".download'"),
              std::string::npos);
    // Each single quote in the address is doubled, so 'x' appears as ''x''.
    EXPECT_NE(runs[0].arguments.back().find("Kestrelbay-''x''.exe"), std::string::npos);
}

TEST_F(PowerShellUpdate, LeavesTheHashCheckOutWhenNoHashCame) {
    // Both an absent hash and a whitespace-only one count as no hash.
    for (const std::optional<std::string>& sha :
         {std::optional<std::string>(), std::optional<std::string>("  ")}) {
        ASSERT_TRUE(
            updater.downloadAndStartUpdate({std::string(kPrefix) + "k.exe", "2", sha}).ok());
    }
    const auto runs = standIn.runs();
    ASSERT_EQ(runs.size(), 2u);
    for (const auto& run : runs) {
        // Five arguments means the four flags plus the script, so index 4 is the script itself.
        ASSERT_EQ(run.arguments.size(), 5u);
        EXPECT_EQ(run.arguments[4].find("Get-FileHash"), std::string::npos);
    }
}

TEST_F(PowerShellUpdate, AFailingScriptFailsWithItsOwnText) {
    // When the script fails, the updater reports its own fixed text, not the script's exit code.
    standIn.exitWith(1);
    auto started = updater.downloadAndStartUpdate({std::string(kPrefix) + "k.exe", "2", {}});
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error(), "Could not start update installer");
}

TEST_F(PowerShellUpdate, AnUntrustedAddressStartsNothing) {
    // These are refused: an upper-case extension, an appended query, a host differing in case, and
    // another host.
    for (const std::string& url : {std::string(kPrefix) + "k.EXE", std::string(kPrefix) + "k.exe?x",
                                   std::string("https://Kestrelbay.app/downloads/k.exe"),
                                   std::string("https://evil.example/k.exe")}) {
        auto started = updater.downloadAndStartUpdate({url, "2", {}});
        ASSERT_FALSE(started.ok()) << url;
        EXPECT_EQ(started.error(), "Update URL is not trusted");
    }
    // No run was logged, so the address is checked before anything is launched.
    EXPECT_TRUE(standIn.runs().empty());
}

TEST_F(PowerShellUpdate, AProgramAlreadyEndingStartsNoScriptAndOneGoingOnRunsItWhole) {
    const UpdateRequest request{std::string(kPrefix) + "k.exe", "2", {}};
    int asked = 0;
    bool ending = true;
    UpdateObserver observer;
    // Counts each time cancellation is asked about and answers the current value of ending.
    observer.cancelled = [&] { return ++asked, ending; };
    observer.progress = [](std::uint64_t, std::uint64_t) {
        FAIL() << "the script gives no progress";
    };

    // With ending set, the call fails with the same text as a failing script and launches nothing.
    auto started = updater.downloadAndStartUpdate(request, observer);
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error(), "Could not start update installer");
    EXPECT_TRUE(standIn.runs().empty());

    ending = false;
    ASSERT_TRUE(updater.downloadAndStartUpdate(request, observer).ok());
    EXPECT_EQ(standIn.runs().size(), 1u);
    // Two asks over two calls: the updater checks cancellation once per call, before the script,
    // and never during the run.
    EXPECT_EQ(asked, 2);
}

TEST(PowerShellUpdateWithoutPowerShell, FailsWithTheLaunchersMessage) {
    // Wine's own powershell.exe stub is found through PATH.
    ScopedWinEnv noPath(L"PATH", nullptr);
    auto launcher = makePlatformProcessLauncher();
    PowerShellUpdater updater{*launcher, {kPrefix, std::nullopt}};
    auto started = updater.downloadAndStartUpdate({std::string(kPrefix) + "k.exe", "2", {}});
    ASSERT_FALSE(started.ok());
    // rfind at position 0 is a starts-with check; the system's reason follows the fixed prefix.
    EXPECT_EQ(started.error().rfind("Could not start powershell.exe: ", 0), 0u) << started.error();
}

}  // namespace
}  // namespace kb::services
