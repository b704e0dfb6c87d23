// The Linux self-update against tools/cloud-dev-server's downloads.
#include "services/linux/appimage_updater.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "cloud_dev_server.h"
#include "hostile_server.h"
#include "services/fakes/fake_process_launcher.h"
#include "services/linux/posix_process_launcher.h"

namespace kb::services {
namespace {

namespace fs = std::filesystem;

// A shell script of exactly `size` bytes that writes "started" into `marker`; the
// padding is a comment.
std::string recordingProgram(const fs::path& marker, std::size_t size) {
    // The script starts with a shebang line and the echo, then an opening '#' so that the padding
    // after it is a comment line.
    std::string text = "#!/bin/sh\necho started > '" + marker.string() + "'\nexit 0\n#";
    // The text is padded with 'x' to size-1 bytes, and the newline added next brings it to exactly
    // size bytes. size must be larger than the script itself, or resize would cut the script
    // short.
    text.resize(size - 1, 'x');
    text += '\n';
    return text;
}

// Polls 100 times 50 ms apart, about five seconds in all. It is needed because the program was
// started detached and runs on its own.
bool waitForFile(const fs::path& path) {
    for (int i = 0; i < 100; ++i) {
        if (fs::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

class AppImageUpdaterTest : public test::CloudDevServerTest {
  protected:
    void SetUp() override {
        CloudDevServerTest::SetUp();
        // The folder is unique per process and per test name, and it is cleared first so that
        // leftovers from an earlier run do not count.
        folder = fs::path(::testing::TempDir()) /
                 ("appimage-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        // Only addresses that start with this prefix are treated as allowed download locations.
        prefix = server.baseUrl() + "/downloads/";
    }
    void TearDown() override { fs::remove_all(folder); }

    // Each call builds a fresh updater that shares the fixture's prefix and folder.
    AppImageUpdater updater(ProcessLauncher& launcher) {
        return AppImageUpdater(launcher, AppImageUpdaterOptions{prefix, folder});
    }
    // Publishes bytes under name on the dev server and returns their address. On failure it
    // records a test failure and returns an empty string.
    std::string serve(const std::string& name, const std::string& bytes) {
        auto url = server.putDownload(name, bytes);
        EXPECT_TRUE(url.ok()) << (url.ok() ? "" : url.error());
        return url.ok() ? *url : std::string();
    }

    fs::path folder;
    std::string prefix;
    FakeProcessLauncher fake;
};

TEST_F(AppImageUpdaterTest,
       anAddressOffThePrefixOrWithAnotherEndingIsRefusedBeforeAnythingHappens) {
    const std::string host = server.baseUrl().substr(std::string("http://").size());
    // Each case differs from a good address in one point: the extension's case, a query, another
    // extension, the scheme's case, the path's case, or the same port under the name localhost.
    const std::string cases[] = {
        prefix + "Kestrelbay.APPIMAGE",
        prefix + "Kestrelbay.appimage",
        prefix + "Kestrelbay.AppImage?x=1",
        prefix + "Kestrelbay.exe",
        "HTTP://" + host + "/downloads/Kestrelbay.AppImage",
        "http://" + host + "/Downloads/Kestrelbay.AppImage",
        "http://localhost:" + std::to_string(server.port()) + "/downloads/Kestrelbay.AppImage",
    };
    for (const std::string& url : cases) {
        auto started = updater(fake).downloadAndStartUpdate({url, "0.5.0", {}});
        ASSERT_FALSE(started) << url;
        EXPECT_EQ(started.error(), "Update URL is not trusted") << url;
    }
    // The refusal comes before any download: nothing is launched, no file is written, and no
    // request reaches the server.
    EXPECT_TRUE(fake.launches().empty());
    EXPECT_TRUE(fs::is_empty(folder));
    auto requests = server.requests();
    ASSERT_TRUE(requests.ok());
    EXPECT_TRUE(requests->empty()) << "nothing was downloaded";
}

TEST_F(AppImageUpdaterTest, theFileIsNamedByTheVersionDigits) {
    const std::pair<std::string, std::string> cases[] = {
        {"1.2.3-rc.1", "Kestrelbay_1.2.3.1_x86_64.AppImage"},
        {"", "Kestrelbay__x86_64.AppImage"},
        {"beta", "Kestrelbay__x86_64.AppImage"},
        {"../../0.5", "Kestrelbay_....0.5_x86_64.AppImage"},
    };
    for (const auto& [version, name] : cases) {
        EXPECT_EQ(appImageFileName(versionDigits(version)), name) << version;
    }
}

TEST_F(AppImageUpdaterTest, aDownloadBelowOneMebibyteFailsAndExactlyOneMebibytePassesTheSizeCheck) {
    // One byte below the minimum is refused with the general start error, and no installer file is
    // left behind.
    const std::string small = serve("small.AppImage", std::string(kMinimumInstallerSize - 1, 'k'));
    auto refused = updater(fake).downloadAndStartUpdate({small, "0.5.0", {}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Could not start update installer");
    EXPECT_TRUE(fake.launches().empty());
    EXPECT_FALSE(fs::exists(folder / "Kestrelbay_0.5.0_x86_64.AppImage"));

    // Exactly the minimum passes. The installer is launched detached with no arguments and is
    // marked executable for its owner, and no .download file remains beside it.
    const std::string exact = serve("exact.AppImage", std::string(kMinimumInstallerSize, 'k'));
    auto started = updater(fake).downloadAndStartUpdate({exact, "0.5.0", {}});
    ASSERT_TRUE(started) << started.error();
    const fs::path installer = folder / "Kestrelbay_0.5.0_x86_64.AppImage";
    EXPECT_EQ(started->path, installer.string());
    EXPECT_EQ(fs::file_size(installer), kMinimumInstallerSize);
    EXPECT_FALSE(fs::exists(installer.string() + ".download")) << "moved, not copied";
    ASSERT_EQ(fake.launches().size(), 1u);
    EXPECT_EQ(fake.launches()[0].call, (ProgramCall{installer.string(), {}}));
    EXPECT_TRUE(fake.launches()[0].detached);
    EXPECT_EQ(fs::status(installer).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
}

TEST_F(AppImageUpdaterTest, theHashIsComparedTrimmedInAnyLetterCaseAndAMismatchStartsNothing) {
    const std::string bytes(kMinimumInstallerSize + 10, 'h');
    const std::string url = serve("hashed.AppImage", bytes);
    // The case of sha256Hex's output is not assumed here; its lower-case form is used to check
    // that comparison ignores case.
    std::string lower = sha256Hex(bytes);
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));

    // Accepted values: lower case with a space before and a newline after, the hex as returned, a
    // hash of only spaces, and no hash at all. Four successes give four launches.
    const std::optional<std::string> accepted[] = {" " + lower + "\n", sha256Hex(bytes), "  ",
                                                   std::nullopt};
    for (const auto& hash : accepted) {
        auto started = updater(fake).downloadAndStartUpdate({url, "0.5.0", hash});
        EXPECT_TRUE(started) << hash.value_or("(none)");
    }
    EXPECT_EQ(fake.launches().size(), 4u);

    std::string wrong = sha256Hex(bytes);
    // Setting the first character to A, or to B if it already is A, makes a mismatch certain.
    wrong[0] = wrong[0] == 'A' ? 'B' : 'A';
    auto refused = updater(fake).downloadAndStartUpdate({url, "0.6.0", wrong});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Could not start update installer");
    EXPECT_EQ(fake.launches().size(), 4u);
    EXPECT_FALSE(fs::exists(folder / "Kestrelbay_0.6.0_x86_64.AppImage"));
    EXPECT_FALSE(fs::exists(folder / "Kestrelbay_0.6.0_x86_64.AppImage.download"))
        << "a download that failed its checks is not left behind";
}

TEST_F(AppImageUpdaterTest, aRefusedOrBrokenDownloadStartsNothing) {
    const std::string url = serve("k.AppImage", std::string(kMinimumInstallerSize, 'k'));
    // A 404 fails even though its body is large enough to pass the size check. A dropped
    // connection and a missing file fail too.
    ASSERT_TRUE(
        server
            .setFault("download", test::CloudFault{.status = 404,
                                                   .body = std::string(kMinimumInstallerSize, 'x')})
            .ok());
    EXPECT_FALSE(updater(fake).downloadAndStartUpdate({url, "0.5.0", {}}));
    ASSERT_TRUE(server.setFault("download", test::CloudFault{.drop = true}).ok());
    EXPECT_FALSE(updater(fake).downloadAndStartUpdate({url, "0.5.0", {}}));
    ASSERT_TRUE(server.clearFaults().ok());
    EXPECT_FALSE(updater(fake).downloadAndStartUpdate({prefix + "missing.AppImage", "0.5.0", {}}));
    EXPECT_TRUE(fake.launches().empty());

    // With a good download but a launcher that cannot start it, the error is still the general
    // one, not the launcher's text.
    fake.failToStart("No such program");
    auto started = updater(fake).downloadAndStartUpdate({url, "0.5.0", {}});
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "Could not start update installer");
}

TEST_F(AppImageUpdaterTest, aGoodDownloadIsStartedAndReportsItsProgress) {
    const fs::path marker = folder / "started";
    // A real launcher runs the downloaded script, so the marker file shows that it ran. The script
    // is 4096 bytes over the minimum.
    const std::string bytes = recordingProgram(marker, kMinimumInstallerSize + 4096);
    const std::string url = serve("Kestrelbay_0.5.0.AppImage", bytes);
    PosixProcessLauncher launcher;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
    UpdateObserver observer;
    observer.progress = [&](std::uint64_t received, std::uint64_t total) {
        progress.emplace_back(received, total);
    };
    auto started =
        updater(launcher).downloadAndStartUpdate({url, "v0.5.0", sha256Hex(bytes)}, observer);
    ASSERT_TRUE(started) << started.error();
    EXPECT_TRUE(waitForFile(marker)) << "the downloaded program ran";
    ASSERT_FALSE(progress.empty());
    // The last progress report has received equal to total, and both are the full size.
    EXPECT_EQ(progress.back(),
              std::make_pair(std::uint64_t(bytes.size()), std::uint64_t(bytes.size())));
}

TEST_F(AppImageUpdaterTest, aCancelledDownloadStartsNothingAndLeavesNoPartialFile) {
    const std::string url = serve("k.AppImage", std::string(kMinimumInstallerSize * 2, 'c'));
    UpdateObserver observer;
    // The observer reports cancellation from the start.
    observer.cancelled = [] { return true; };
    auto started = updater(fake).downloadAndStartUpdate({url, "0.5.0", {}}, observer);
    ASSERT_FALSE(started);
    EXPECT_TRUE(fake.launches().empty());
    EXPECT_TRUE(fs::is_empty(folder)) << "the program ending takes its partial file along";
}

// A download address that passes the prefix check as text but means something else, a
// redirect off the trusted origin, an answer larger than the release or the limit:
// each fails, starts nothing, leaves no file and holds no more than a bounded amount.
TEST_F(AppImageUpdaterTest, aHostileDownloadServiceGetsNothingStarted) {
    test::HostileServer hostile;
    test::HostileServer elsewhere;
    ASSERT_TRUE(hostile.listening() && elsewhere.listening());
    const std::string trusted = hostile.baseUrl() + "/downloads/";
    const std::string program(kMinimumInstallerSize + 10, 'p');
    // The cases: away and relative redirect to the other server, with an absolute and a
    // scheme-relative address. dots redirects on the same host to a path outside /downloads/. huge
    // claims 7 GiB, and endless keeps sending chunks.
    elsewhere.on("/", test::answer(200, program, "application/octet-stream"));
    hostile.on("/downloads/away.AppImage", test::redirectTo(elsewhere.baseUrl() + "/x.AppImage"));
    hostile.on("/downloads/relative.AppImage",
               test::redirectTo("//" + elsewhere.baseUrl().substr(7)));
    hostile.on("/downloads/dots.AppImage", test::redirectTo("/downloads/../x.AppImage"));
    hostile.on("/downloads/huge.AppImage", test::claimedLength(7ull << 30));
    hostile.on("/downloads/endless.AppImage", test::endlessChunks());
    hostile.on("/x.AppImage", test::answer(200, program, "application/octet-stream"));
    struct Case {
        std::string url;
        std::optional<std::uint64_t> size;
        std::string error;
    };
    // The first three are refused as text, percent-encoded dots and slash included. The others
    // reach the server and fail during the download. The endless case passes three times the
    // minimum as its expected size.
    const Case cases[] = {
        {trusted + "../x.AppImage", {}, "Update URL is not trusted"},
        {trusted + "%2e%2e/x.AppImage", {}, "Update URL is not trusted"},
        {trusted + "..%2fx.AppImage", {}, "Update URL is not trusted"},
        {trusted + "away.AppImage", {}, "Could not start update installer"},
        {trusted + "relative.AppImage", {}, "Could not start update installer"},
        {trusted + "dots.AppImage", {}, "Could not start update installer"},
        {trusted + "huge.AppImage", {}, "Could not start update installer"},
        {trusted + "endless.AppImage", 3 * kMinimumInstallerSize,
         "Could not start update installer"},
    };
    // Records resident memory before the cases. The last check allows less than 200 MiB of growth,
    // and the min keeps the difference from wrapping below zero if memory shrank.
    const std::uint64_t before = test::residentBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const auto start = std::chrono::steady_clock::now();
        AppImageUpdater hostileUpdater(fake, AppImageUpdaterOptions{trusted, folder});
        auto started = hostileUpdater.downloadAndStartUpdate({c.url, "0.5.0", {}, c.size});
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error(), c.error);
        // Each case must end within ten seconds, so a huge claim or an endless body cannot stall
        // the download.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_TRUE(fs::is_empty(folder));
    }
    EXPECT_TRUE(fake.launches().empty());
    EXPECT_TRUE(elsewhere.requests().empty()) << "nothing was fetched off the trusted origin";
    // The dots redirect must not have been followed to /x.AppImage.
    EXPECT_EQ(hostile.count("/x.AppImage"), 0u);
    EXPECT_LT(test::residentBytes() - std::min(before, test::residentBytes()), 200u << 20);
}

TEST_F(AppImageUpdaterTest, aRedirectWithinTheTrustedOriginIsFollowed) {
    const std::string bytes(kMinimumInstallerSize + 1, 'r');
    const std::string url = serve("real.AppImage", bytes);
    test::HostileServer hostile;
    const std::string trusted = hostile.baseUrl() + "/downloads/";
    // A 301 to a relative path that stays under the trusted prefix is followed, and the file it
    // leads to matches the given hash and size.
    hostile.on("/downloads/old.AppImage", test::redirectTo("/downloads/new.AppImage", 301));
    hostile.on("/downloads/new.AppImage", test::answer(200, bytes, "application/octet-stream"));
    AppImageUpdater hostileUpdater(fake, AppImageUpdaterOptions{trusted, folder});
    auto started = hostileUpdater.downloadAndStartUpdate(
        {trusted + "old.AppImage", "0.5.0", sha256Hex(bytes), bytes.size()});
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(fs::file_size(started->path), bytes.size());
}

}  // namespace
}  // namespace kb::services
