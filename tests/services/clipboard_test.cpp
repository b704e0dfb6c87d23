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

// Every test gets a temporary folder of its own for the clipboard image file.
class ClipboardImage : public ::testing::Test {
  protected:
    TempFolder temp;
    ScopedEnv tmpdir{"TMPDIR", platform::pathText(temp.path())};
    std::filesystem::path file =
        temp.path() / ("kestrelbay-clipboard-" + std::to_string(platform::processId()) + ".png");
    FakeProcessLauncher launcher;
    std::vector<std::uint8_t> bytes = sampleBytes(4096);
};

TEST_F(ClipboardImage, HandsTheWrittenFileToXclipAsPngAndDeletesItAfterwards) {
    std::vector<std::uint8_t> seenByTool;
    launcher.whileRunning(
        [&](const FakeProcessLauncher::Launch&) { seenByTool = readBytes(file); });

    Status copied = copyImageToClipboard(launcher, ClipboardTools::X11, data_url::encodePng(bytes));
    ASSERT_TRUE(copied.ok()) << copied.error();
    ASSERT_EQ(launcher.launches().size(), 1u);
    const auto& launch = launcher.launches().front();
    EXPECT_EQ(launch.call, (ProgramCall{"xclip",
                                        {"-selection", "clipboard", "-t", "image/png", "-i",
                                         platform::pathText(file)}}));
    EXPECT_TRUE(launch.input.empty());
    EXPECT_EQ(seenByTool, bytes);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(ClipboardImage, GivesWlCopyTheBytesOnItsInputUnderWayland) {
    Status copied =
        copyImageToClipboard(launcher, ClipboardTools::Wayland, data_url::encodePng(bytes));
    ASSERT_TRUE(copied.ok()) << copied.error();
    ASSERT_EQ(launcher.launches().size(), 1u);
    EXPECT_EQ(launcher.launches().front().call, (ProgramCall{"wl-copy", {"-t", "image/png"}}));
    EXPECT_EQ(launcher.launches().front().input, std::string(bytes.begin(), bytes.end()));
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(ClipboardImage, RunsThePowerShellScriptWithTheEscapedPathOnWindows) {
    // A user folder with an apostrophe and a typographic quote in its name.
    const std::filesystem::path quoted = temp.path() / platform::pathFromText("O'Brien\u2019s");
    std::filesystem::create_directories(quoted);
    ScopedEnv quotedTmp("TMPDIR", platform::pathText(quoted));

    Status copied =
        copyImageToClipboard(launcher, ClipboardTools::Windows, data_url::encodePng(bytes));
    ASSERT_TRUE(copied.ok()) << copied.error();
    ASSERT_EQ(launcher.launches().size(), 1u);
    const std::string path = platform::pathText(clipboardImageFile());
    EXPECT_EQ(launcher.launches().front().call, powerShellRun(clipboardImageScript(path)));
    EXPECT_NE(launcher.launches().front().call.arguments.back().find("O''Brien\u2019\u2019s"),
              std::string::npos);
}

struct ToolOutcome {
    std::optional<std::string> startError;
    int exitCode;
    std::optional<std::string> expectedError;
};

class ClipboardImageOutcome : public ClipboardImage,
                              public ::testing::WithParamInterface<ToolOutcome> {};

TEST_P(ClipboardImageOutcome, AnswersByTheToolsOutcomeAndNeverLeavesTheFileBehind) {
    launcher.failToStart(GetParam().startError);
    launcher.setExitCode(GetParam().exitCode);
    Status copied = copyImageToClipboard(launcher, ClipboardTools::X11, data_url::encodePng(bytes));
    if (GetParam().expectedError) {
        ASSERT_FALSE(copied.ok());
        EXPECT_EQ(copied.error(), *GetParam().expectedError);
    } else {
        EXPECT_TRUE(copied.ok()) << copied.error();
    }
    EXPECT_EQ(launcher.launches().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(file));
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ClipboardImageOutcome,
    ::testing::Values(ToolOutcome{std::nullopt, 0, std::nullopt},
                      ToolOutcome{std::nullopt, 1, "Could not copy image to clipboard"},
                      ToolOutcome{"Could not start xclip: No such file or directory", 0,
                                  "Could not start xclip: No such file or directory"}));

TEST_F(ClipboardImage, StartsNothingForInvalidImageData) {
    Status copied =
        copyImageToClipboard(launcher, ClipboardTools::X11, "data:image/png;base64,abc");
    ASSERT_FALSE(copied.ok());
    EXPECT_TRUE(launcher.launches().empty());
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(ClipboardImage, StartsNothingWhenTheFileCannotBeWritten) {
    ScopedEnv missingTmp("TMPDIR", platform::pathText(temp.path() / "gone"));
    Status copied = copyImageToClipboard(launcher, ClipboardTools::X11, data_url::encodePng(bytes));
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
    for (const std::string value : {std::string("Grüße – 🚀\r\nline"), std::string()}) {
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

TEST(ClipboardTextFailure, AnswersTheLaunchersMessageOrItsOwnTextForAFailedTool) {
    FakeProcessLauncher launcher;
    launcher.setExitCode(1);
    Status failed = copyTextToClipboard(launcher, ClipboardTools::X11, "x");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "Could not copy to clipboard");

    launcher.failToStart("Could not start xclip: No such file or directory");
    Status notStarted = copyTextToClipboard(launcher, ClipboardTools::X11, "x");
    ASSERT_FALSE(notStarted.ok());
    EXPECT_EQ(notStarted.error(), "Could not start xclip: No such file or directory");
}

}  // namespace
}  // namespace kb::services
