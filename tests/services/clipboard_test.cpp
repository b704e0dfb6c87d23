/*
 * Tests copyImageToClipboard and copyTextToClipboard on a FakeProcessLauncher. The fake records
 * each launch with its program call and the bytes sent to its input. It can run a callback while
 * the tool runs, fail to start, or give an exit code. For images the X11 and Wayland tools get the
 * PNG bytes on their input. The Windows route writes a file in XDG_RUNTIME_DIR, or in TMPDIR
 * without one, for a PowerShell script and then removes it. The fixture points both variables at
 * fresh folders, so tests can count every file left behind.
 */
#include "services/clipboard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "codec/data_url.h"
#include "native_test_support.h"
#include "services/fakes/fake_process_launcher.h"
#include "services/platform.h"
#include "services/powershell.h"

namespace kb::services {
namespace {

using testing::readBytes;
using testing::sampleBytes;
using testing::ScopedEnv;
using testing::TempFolder;

// Lists a folder's direct entries; tests compare the count with zero to prove that nothing was
// created or left.
std::vector<std::filesystem::path> entryPaths(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        found.push_back(entry.path());
    return found;
}

// Every test gets folders of its own: the user's runtime folder, where the clipboard
// image file belongs, and a shared temporary folder, where it must never be.
class ClipboardImage : public ::testing::Test {
  protected:
    TempFolder runtime;
    TempFolder shared;
    // The folders reach the code under test only through these variables, so every path it picks
    // lands in one of the two temporary folders.
    ScopedEnv runtimeDir{"XDG_RUNTIME_DIR", platform::pathText(runtime.path())};
    ScopedEnv tmpdir{"TMPDIR", platform::pathText(shared.path())};
    // The expected clipboard file: its name carries the process id, and it sits in the runtime
    // folder.
    std::filesystem::path file =
        runtime.path() / ("kestrelbay-clipboard-" + std::to_string(platform::processId()) + ".png");
    FakeProcessLauncher launcher;
    // The bytes need not form a real PNG; encodePng only wraps them in a data URL.
    std::vector<std::uint8_t> bytes = sampleBytes(4096);
};

struct InputCase {
    ClipboardTools tools;
    ProgramCall expected;
};

class ClipboardImageOnInput : public ClipboardImage,
                              public ::testing::WithParamInterface<InputCase> {};

TEST_P(ClipboardImageOnInput, HandsThePngToTheToolOnItsInputWithoutAnyFile) {
    // Starts away from zero, so the check fails if the callback never runs.
    std::size_t filesWhileRunning = 99;
    launcher.whileRunning([&](const FakeProcessLauncher::Launch&) {
        filesWhileRunning = entryPaths(runtime.path()).size() + entryPaths(shared.path()).size();
    });
    Status copied = copyImageToClipboard(launcher, GetParam().tools, data_url::encodePng(bytes));
    ASSERT_TRUE(copied.ok()) << copied.error();
    ASSERT_EQ(launcher.launches().size(), 1u);
    EXPECT_EQ(launcher.launches().front().call, GetParam().expected);
    EXPECT_EQ(launcher.launches().front().input, std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(filesWhileRunning, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Tools, ClipboardImageOnInput,
    ::testing::Values(InputCase{ClipboardTools::X11,
                                {"xclip", {"-selection", "clipboard", "-t", "image/png", "-i"}}},
                      InputCase{ClipboardTools::Wayland, {"wl-copy", {"-t", "image/png"}}}));

// The callback reads the file while the fake tool runs, proving that it exists with owner read and
// write only. Afterwards the file must be gone and the shared folder empty.
TEST_F(ClipboardImage, GivesPowerShellAFileOnlyTheUserCanReadAndDeletesItAfterwards) {
    std::vector<std::uint8_t> seenByTool;
    std::filesystem::perms permissions = std::filesystem::perms::unknown;
    launcher.whileRunning([&](const FakeProcessLauncher::Launch&) {
        seenByTool = readBytes(file);
        permissions = std::filesystem::symlink_status(file).permissions();
    });
    Status copied =
        copyImageToClipboard(launcher, ClipboardTools::Windows, data_url::encodePng(bytes));
    ASSERT_TRUE(copied.ok()) << copied.error();
    ASSERT_EQ(launcher.launches().size(), 1u);
    EXPECT_EQ(launcher.launches().front().call,
              powerShellRun(clipboardImageScript(platform::pathText(file))));
    EXPECT_EQ(seenByTool, bytes);
    EXPECT_EQ(permissions,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(entryPaths(shared.path()).empty());
}

TEST_F(ClipboardImage, NeverWritesThroughALinkPlantedAtTheFilesName) {
    const std::filesystem::path victim = shared.path() / "victim";
    {
        std::ofstream out(victim, std::ios::binary);
        out << "precious";
    }
    // A link at the file's name points into the shared folder before the copy starts.
    std::filesystem::create_symlink(victim, file);
    std::vector<std::uint8_t> seenByTool;
    bool regularWhileRunning = false;
    launcher.whileRunning([&](const FakeProcessLauncher::Launch&) {
        seenByTool = readBytes(file);
        // symlink_status looks at the name itself, so this is true only if a regular file replaced
        // the link.
        regularWhileRunning =
            std::filesystem::is_regular_file(std::filesystem::symlink_status(file));
    });
    Status copied =
        copyImageToClipboard(launcher, ClipboardTools::Windows, data_url::encodePng(bytes));
    ASSERT_TRUE(copied.ok()) << copied.error();
    EXPECT_TRUE(regularWhileRunning);
    EXPECT_EQ(seenByTool, bytes);
    EXPECT_EQ(testing::readText(victim), "precious");
    // symlink_status also sees a dangling link, so this proves the link itself was removed.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(file)));
}

TEST_F(ClipboardImage, FallsBackToTheTemporaryFolderWithoutARuntimeFolder) {
    // With XDG_RUNTIME_DIR unset, the same per-process name lands in the TMPDIR folder.
    ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    EXPECT_EQ(
        clipboardImageFile(),
        shared.path() / ("kestrelbay-clipboard-" + std::to_string(platform::processId()) + ".png"));
}

TEST_F(ClipboardImage, RunsThePowerShellScriptWithTheEscapedPathOnWindows) {
    // A user folder with an apostrophe and a typographic quote in its name.
    const std::filesystem::path quoted = runtime.path() / platform::pathFromText("O'Brien\u2019s");
    std::filesystem::create_directories(quoted);
    ScopedEnv quotedRuntime("XDG_RUNTIME_DIR", platform::pathText(quoted));

    Status copied =
        copyImageToClipboard(launcher, ClipboardTools::Windows, data_url::encodePng(bytes));
    ASSERT_TRUE(copied.ok()) << copied.error();
    ASSERT_EQ(launcher.launches().size(), 1u);
    const std::string path = platform::pathText(clipboardImageFile());
    EXPECT_EQ(launcher.launches().front().call, powerShellRun(clipboardImageScript(path)));
    // The script's last argument must hold every apostrophe doubled, the typographic one as well
    // as the ASCII one.
    EXPECT_NE(launcher.launches().front().call.arguments.back().find("O''Brien\u2019\u2019s"),
              std::string::npos);
}

// A set startError makes the launch fail with that message; an unset expectedError means the copy
// must succeed.
struct ToolOutcome {
    ClipboardTools tools;
    std::optional<std::string> startError;
    int exitCode;
    std::optional<std::string> expectedError;
};

class ClipboardImageOutcome : public ClipboardImage,
                              public ::testing::WithParamInterface<ToolOutcome> {};

TEST_P(ClipboardImageOutcome, AnswersByTheToolsOutcomeAndNeverLeavesAFileBehind) {
    launcher.failToStart(GetParam().startError);
    launcher.setExitCode(GetParam().exitCode);
    Status copied = copyImageToClipboard(launcher, GetParam().tools, data_url::encodePng(bytes));
    if (GetParam().expectedError) {
        ASSERT_FALSE(copied.ok());
        EXPECT_EQ(copied.error(), *GetParam().expectedError);
    } else {
        EXPECT_TRUE(copied.ok()) << copied.error();
    }
    // A launch that fails to start is still recorded, so each outcome counts exactly one.
    EXPECT_EQ(launcher.launches().size(), 1u);
    // Both folders are empty in every outcome, failures included, so the file is removed on every
    // route.
    EXPECT_TRUE(entryPaths(runtime.path()).empty());
    EXPECT_TRUE(entryPaths(shared.path()).empty());
}

// A failed start passes the launcher's message through unchanged, while a nonzero exit gives the
// fixed text.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, ClipboardImageOutcome,
    ::testing::Values(
        ToolOutcome{ClipboardTools::X11, std::nullopt, 0, std::nullopt},
        ToolOutcome{ClipboardTools::X11, std::nullopt, 1, "Could not copy image to clipboard"},
        ToolOutcome{ClipboardTools::X11, "Could not start xclip: No such file or directory", 0,
                    "Could not start xclip: No such file or directory"},
        ToolOutcome{ClipboardTools::Windows, std::nullopt, 0, std::nullopt},
        ToolOutcome{ClipboardTools::Windows, std::nullopt, 1, "Could not copy image to clipboard"},
        ToolOutcome{ClipboardTools::Windows, "Could not start powershell.exe: not found", 0,
                    "Could not start powershell.exe: not found"}));

TEST_F(ClipboardImage, StartsNothingForInvalidImageData) {
    for (const ClipboardTools tools : {ClipboardTools::X11, ClipboardTools::Windows}) {
        // The payload is not valid base64, so decoding fails before any file is written or any
        // tool is started.
        Status copied = copyImageToClipboard(launcher, tools, "data:image/png;base64,abc");
        ASSERT_FALSE(copied.ok());
    }
    EXPECT_TRUE(launcher.launches().empty());
    EXPECT_TRUE(entryPaths(runtime.path()).empty());
}

TEST_F(ClipboardImage, StartsNothingWhenTheFileCannotBeWritten) {
    // The runtime folder does not exist, so writing the file fails; the error names the path, and
    // no tool is started.
    ScopedEnv missingRuntime("XDG_RUNTIME_DIR", platform::pathText(runtime.path() / "gone"));
    Status copied =
        copyImageToClipboard(launcher, ClipboardTools::Windows, data_url::encodePng(bytes));
    ASSERT_FALSE(copied.ok());
    EXPECT_NE(copied.error().find("gone"), std::string::npos) << copied.error();
    EXPECT_TRUE(launcher.launches().empty());
}

struct TextCase {
    ClipboardTools tools;
    ProgramCall expected;
};

class ClipboardText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ClipboardText, PutsTheUtf8BytesUnchangedOnTheToolsInput) {
    // The text holds multibyte UTF-8 and a CRLF; the empty string also starts the tool, with empty
    // input.
    for (const std::string& value : {std::string("Grüße – 🚀\r\nline"), std::string()}) {
        FakeProcessLauncher launcher;
        Status copied = copyTextToClipboard(launcher, GetParam().tools, value);
        ASSERT_TRUE(copied.ok()) << copied.error();
        ASSERT_EQ(launcher.launches().size(), 1u);
        EXPECT_EQ(launcher.launches().front().call, GetParam().expected);
        EXPECT_EQ(launcher.launches().front().input, value);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tools, ClipboardText,
    ::testing::Values(TextCase{ClipboardTools::X11, {"xclip", {"-selection", "clipboard"}}},
                      TextCase{ClipboardTools::Wayland, {"wl-copy", {}}},
                      TextCase{ClipboardTools::Windows, {"cmd", {"/C", "clip"}}}));

// A fresh launcher each time, because the settings carry over: the exit code of 1 is still set
// when the start failure is added.
TEST(ClipboardTextFailure, AnswersTheLaunchersMessageOrItsOwnTextForAFailedTool) {
    FakeProcessLauncher launcher;
    launcher.setExitCode(1);
    Status failed = copyTextToClipboard(launcher, ClipboardTools::X11, "x");
    ASSERT_FALSE(failed.ok());
    // A failed tool gives this text for plain text, which differs from the image message.
    EXPECT_EQ(failed.error(), "Could not copy to clipboard");

    launcher.failToStart("Could not start xclip: No such file or directory");
    Status notStarted = copyTextToClipboard(launcher, ClipboardTools::X11, "x");
    ASSERT_FALSE(notStarted.ok());
    EXPECT_EQ(notStarted.error(), "Could not start xclip: No such file or directory");
}

}  // namespace
}  // namespace kb::services
