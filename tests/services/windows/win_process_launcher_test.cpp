#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

#include "services/process_launcher.h"
#include "services/windows/win_text.h"
#include "stand_in_log.h"

namespace kb::services {
namespace {

using testing::StandIn;
using testing::StandInsOnPath;
using testing::TempFolder;

class WinProcessLauncher : public ::testing::Test {
  protected:
    StandInsOnPath tools;
    StandIn standIn;
    std::unique_ptr<ProcessLauncher> launcher = makePlatformProcessLauncher();
};

TEST_F(WinProcessLauncher, HandsEveryArgumentOverExactlyAsGiven) {
    // Covers empty arguments, embedded quotes, trailing backslashes that end up before a closing
    // quote, tabs, cmd and PowerShell metacharacters, and characters outside the BMP.
    const std::vector<std::string> arguments = {
        "plain",
        "with space",
        "",
        "say \"hi\"",
        "C:\\Program Files\\trailing\\",
        "back\\\\slashes\\\" and a quote",
        "tab\there",
        "\"",
        "\\\\server\\share\\",
        "%PATH% ^& | < > 'single' $dollar",
        "\u00fcn\u00efc\u00f8d\u00e9 \u65e5\u672c \U0001F600",
    };
    auto outcome = launcher->run("powershell.exe", arguments, "");
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    const auto runs = standIn.runs();
    ASSERT_EQ(runs.size(), 1u);
    // Both CommandLineToArgvW and the C runtime must read back the identical list.
    EXPECT_EQ(runs[0].arguments, arguments) << runs[0].commandLine;
    EXPECT_EQ(runs[0].crtArguments, arguments) << runs[0].commandLine;
}

TEST_F(WinProcessLauncher, AnswersTheChildsExitCode) {
    // 9009 is included to show that codes above one byte come back unchanged.
    for (unsigned long code : {0ul, 1ul, 7ul, 255ul, 9009ul}) {
        standIn.exitWith(code);
        auto outcome = launcher->run("powershell.exe", {}, "");
        ASSERT_TRUE(outcome.ok()) << outcome.error();
        EXPECT_EQ(outcome->exitCode, static_cast<int>(code));
    }
}

TEST_F(WinProcessLauncher, WritesTheInputWholeAndThenClosesIt) {
    // The explicit length 10 keeps the embedded NUL and the bytes after it.
    const std::string small("h\xc3\xa9llo\0x\r\n", 10);
    // Just over 3 MiB, so the input is written in many reads' worth, not one.
    const std::string large(3 * 1024 * 1024 + 17, 'x');
    for (const std::string& input : {std::string(), small, large}) {
        auto outcome = launcher->run("powershell.exe", {}, input);
        ASSERT_TRUE(outcome.ok()) << outcome.error();
    }
    const auto runs = standIn.runs();
    ASSERT_EQ(runs.size(), 3u);
    // Empty input still gives a pipe, read as an empty string, not a missing input.
    EXPECT_EQ(runs[0].input, std::string());
    EXPECT_EQ(runs[1].input, small);
    // Asserted first so that the size check never dereferences an empty optional.
    ASSERT_TRUE(runs[2].input);
    EXPECT_EQ(runs[2].input->size(), large.size());
    EXPECT_EQ(*runs[2].input, large);
}

// CREATE_NO_WINDOW: a console program gets a console of its own, without a window,
// instead of sharing the caller's (or opening a visible one).
TEST_F(WinProcessLauncher, StartsChildrenWithAConsoleOfTheirOwnAndNoWindow) {
    ASSERT_TRUE(launcher->run("powershell.exe", {}, "").ok());
    ASSERT_TRUE(launcher->startDetached("powershell.exe", {}).ok());
    const auto runs = standIn.waitForRuns(2);
    ASSERT_EQ(runs.size(), 2u);
    for (const auto& run : runs) {
        EXPECT_EQ(run.parentProcessId, GetCurrentProcessId());
        EXPECT_TRUE(run.hasConsole);
        EXPECT_FALSE(run.consoleWindow);
        for (unsigned long process : run.consoleProcesses)
            EXPECT_NE(process, GetCurrentProcessId()) << "the child shares the caller's console";
    }
}

TEST_F(WinProcessLauncher, NamesTheProgramAndTheSystemsReasonWhenItCannotStart) {
    // Both calls report "Could not start ", the name as given, ": ", then the system's text for
    // file-not-found.
    const std::string expected =
        "Could not start kestrelbay-no-such-tool: " + win::errorText(ERROR_FILE_NOT_FOUND);
    auto outcome = launcher->run("kestrelbay-no-such-tool", {}, "x");
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), expected);
    Status detached = launcher->startDetached("kestrelbay-no-such-tool", {});
    ASSERT_FALSE(detached.ok());
    EXPECT_EQ(detached.error(), expected);
    EXPECT_TRUE(standIn.runs().empty());
}

TEST_F(WinProcessLauncher, NeverRunsAProgramOfTheSameNameFromTheCurrentDirectory) {
    TempFolder folder;
    const auto planted = folder.path() / "kestrelbay-planted.exe";
    std::filesystem::copy_file(testing::testProgramFolder() / "stand-ins" / "powershell.exe",
                               planted);
    const std::wstring previous = std::filesystem::current_path().wstring();
    ASSERT_TRUE(SetCurrentDirectoryW(folder.path().c_str()));
    // The program is tried both with and without ".exe"; neither is found through the current
    // directory.
    auto outcome = launcher->run("kestrelbay-planted.exe", {}, "");
    Status detached = launcher->startDetached("kestrelbay-planted", {});
    // The previous directory is restored before any check, so a failure cannot leave it changed.
    SetCurrentDirectoryW(previous.c_str());

    EXPECT_FALSE(outcome.ok());
    EXPECT_FALSE(detached.ok());
    EXPECT_TRUE(standIn.runs().empty());
    // Named with its folder, the same file runs.
    auto named = launcher->run(planted.string(), {"x"}, "");
    ASSERT_TRUE(named.ok()) << named.error();
    EXPECT_EQ(standIn.runs().size(), 1u);
}

TEST_F(WinProcessLauncher, StartDetachedReturnsWhileTheChildRunsAndGivesItNoInput) {
    standIn.hold();
    ASSERT_TRUE(launcher->startDetached("powershell.exe", {"a b"}).ok());
    const auto runs = standIn.waitForRuns(1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].arguments, std::vector<std::string>{"a b"});
    // No input was recorded, because a detached child's standard input is not a pipe.
    EXPECT_FALSE(runs[0].input);

    HANDLE child = OpenProcess(SYNCHRONIZE, FALSE, runs[0].processId);
    ASSERT_NE(child, nullptr);
    // A zero timeout returning WAIT_TIMEOUT shows the child was still running after startDetached
    // returned.
    EXPECT_EQ(WaitForSingleObject(child, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    standIn.release();
    // Once released, the child must exit within 10 seconds.
    EXPECT_EQ(WaitForSingleObject(child, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(child);
}

}  // namespace
}  // namespace kb::services
