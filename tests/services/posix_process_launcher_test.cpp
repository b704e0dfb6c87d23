/*
 * Runs real child processes through the POSIX launcher. run writes the input to the child's stdin
 * and answers its exit code and collected stderr. startDetached leaves the child running and has
 * it reaped by a single background thread that ends with the launcher. Shell scripts report what
 * they received on stderr, and /proc is read to observe reaping and thread counts.
 */
#include "services/linux/posix_process_launcher.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "native_test_support.h"

namespace kb::services {
namespace {

using testing::readText;
using testing::TempFolder;

// Polls a condition for a while; the tests need "eventually", never a duration.
template <class Condition>
bool eventually(Condition condition) {
    // About ten seconds of checks, with one final check after the last pause.
    for (int i = 0; i < 200; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

TEST(PosixProcessLauncher, WritesTheInputAndAnswersTheExitCodeAndStandardError) {
    PosixProcessLauncher launcher;
    // The length is given explicitly so the embedded NUL and the bytes after it stay in the input.
    const std::string input("h\xc3\xa9llo\0x\n", 9);
    auto outcome = launcher.run("sh", {"-c", "cat >&2; exit 3"}, input);
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(outcome->exitCode, 3);
    EXPECT_EQ(outcome->standardError, input);
}

TEST(PosixProcessLauncher, PassesArgumentsAsTheyAreWithoutAShell) {
    PosixProcessLauncher launcher;
    // The literal sh fills $0, so printf sees the remaining five arguments; the unexpanded $HOME
    // and the trailing empty field show that no shell reparsed them.
    auto outcome =
        launcher.run("sh", {"-c", "printf '%s|' \"$@\" >&2", "sh", "a b", "$HOME", "';'", ""}, "");
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(outcome->standardError, "a b|$HOME|';'||");
}

TEST(PosixProcessLauncher, DeliversAnInputLargerThanThePipeWhole) {
    PosixProcessLauncher launcher;
    // Several megabytes exceed any pipe buffer, so the write must keep going while the child
    // reads; stoul stops at the newline after the count.
    auto outcome = launcher.run("sh", {"-c", "wc -c >&2"}, std::string(3 * 1024 * 1024 + 17, 'x'));
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(std::stoul(outcome->standardError), 3u * 1024 * 1024 + 17);
}

TEST(PosixProcessLauncher, NamesTheProgramAndTheReasonWhenItCannotStart) {
    PosixProcessLauncher launcher;
    // Both entry points report the failure the same way, with the system's text for the error.
    auto outcome = launcher.run("kestrelbay-no-such-tool", {}, "x");
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(),
              "Could not start kestrelbay-no-such-tool: No such file or directory");
    Status detached = launcher.startDetached("kestrelbay-no-such-tool", {});
    ASSERT_FALSE(detached.ok());
    EXPECT_EQ(detached.error(),
              "Could not start kestrelbay-no-such-tool: No such file or directory");
}

TEST(PosixProcessLauncher, FailsWithThePipesMessageWhenTheChildIgnoresItsInput) {
    PosixProcessLauncher launcher;
    // More than a pipe holds, so the write must meet the closed end; the program
    // itself must survive that.
    auto outcome = launcher.run("true", {}, std::string(1024 * 1024, 'x'));
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), "Could not write to the child process: Broken pipe");
}

TEST(PosixProcessLauncher, ReturnsWhenTheChildEndsEvenIfItsDaemonKeepsTheDescriptors) {
    PosixProcessLauncher launcher;
    // Like xclip: the child leaves a background process holding stdin, stdout and stderr.
    auto outcome = launcher.run("sh", {"-c", "sleep 60 & echo $! >&2"}, "");
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(outcome->exitCode, 0);
    const pid_t daemon = static_cast<pid_t>(std::stol(outcome->standardError));
    // The background process is still alive after the run, and killing it keeps it from outliving
    // the test.
    EXPECT_EQ(::kill(daemon, SIGTERM), 0);
}

TEST(PosixProcessLauncher, LeavesNoZombieBehindADetachedChild) {
    TempFolder folder;
    const auto marker = folder.path() / "pid";
    PosixProcessLauncher launcher;
    // The marker path becomes $0, and the script writes its own pid there.
    Status started = launcher.startDetached("sh", {"-c", "echo $$ > \"$0\"", marker.string()});
    ASSERT_TRUE(started.ok()) << started.error();

    // The newline shows the pid is fully written before it is parsed.
    ASSERT_TRUE(eventually([&] { return readText(marker).find('\n') != std::string::npos; }));
    const std::string proc = "/proc/" + std::to_string(std::stol(readText(marker)));
    // A zombie keeps its /proc entry until it is reaped.
    EXPECT_TRUE(eventually([&] {
        struct stat info;
        return ::stat(proc.c_str(), &info) != 0;
    })) << proc
        << " was never reaped";
}

// Counts one entry per thread in /proc/self/task.
std::size_t threadsOfThisProcess() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

TEST(PosixProcessLauncher, OneThreadWaitsForAllDetachedChildrenAndStopsWithTheLauncher) {
    const std::size_t threadsBefore = threadsOfThisProcess();
    std::vector<pid_t> children;
    {
        PosixProcessLauncher launcher;
        TempFolder folder;
        for (int i = 0; i < 8; ++i) {
            const auto marker = folder.path() / std::to_string(i);
            ASSERT_TRUE(launcher.startDetached(
                "sh", {"-c", "echo $$ > \"$0\"; exec sleep 60", marker.string()}));
            ASSERT_TRUE(
                eventually([&] { return readText(marker).find('\n') != std::string::npos; }));
            children.push_back(static_cast<pid_t>(std::stol(readText(marker))));
        }
        // Eight detached children may add no more than one thread.
        EXPECT_LE(threadsOfThisProcess(), threadsBefore + 1);
    }
    // The launcher went while its children run on: its thread has ended, they have not.
    EXPECT_TRUE(eventually([&] { return threadsOfThisProcess() == threadsBefore; }));
    // The children are still running and unreaped, so the test kills and reaps each one itself.
    for (pid_t child : children) {
        EXPECT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
    }
}

}  // namespace
}  // namespace kb::services
