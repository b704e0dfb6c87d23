#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

#include "codec/data_url.h"
#include "services/clipboard.h"
#include "services/platform.h"
#include "services/powershell.h"
#include "stand_in_log.h"

namespace kb::services {
namespace {

using testing::sampleBytes;
using testing::ScopedWinEnv;
using testing::StandIn;
using testing::StandInsOnPath;
using testing::TempFolder;

class WinClipboard : public ::testing::Test {
  protected:
    StandInsOnPath tools;
    StandIn standIn;
    std::unique_ptr<ProcessLauncher> launcher = makePlatformProcessLauncher();
    // The PNG bytes the data URL carries; the file must hold exactly these while PowerShell runs.
    std::vector<std::uint8_t> png = sampleBytes(3000, 5);
    std::string dataUrl = data_url::encodePng(png);
};

TEST_F(WinClipboard, CopiesAnImageByRunningTheScriptOnTheImageFileInPowerShell) {
    wchar_t temp[MAX_PATH + 1];
    // GetTempPathW's answer ends with a backslash, and the returned length excludes the
    // terminator.
    const DWORD tempLength = GetTempPathW(MAX_PATH + 1, temp);
    const std::filesystem::path file = clipboardImageFile();
    EXPECT_EQ(file, std::filesystem::path(std::wstring(temp, tempLength)) /
                        ("kestrelbay-clipboard-" + std::to_string(GetCurrentProcessId()) + ".png"));

    // The file must hold the image while PowerShell runs, and be gone afterwards.
    standIn.hold();
    Status copied;
    std::thread copy(
        [&] { copied = copyImageToClipboard(*launcher, ClipboardTools::Windows, dataUrl); });
    // Polls until the run is logged, which proves PowerShell has started and the file exists.
    const auto runs = standIn.waitForRuns(1);
    const std::vector<std::uint8_t> whileRunning = testing::readBytes(file);
    standIn.release();
    copy.join();

    ASSERT_TRUE(copied.ok()) << copied.error();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(std::filesystem::path(runs[0].tool).filename(), "powershell.exe");
    EXPECT_EQ(runs[0].arguments,
              (std::vector<std::string>{"-NoProfile", "-ExecutionPolicy", "Bypass", "-Command",
                                        clipboardImageScript(platform::pathText(file))}));
    EXPECT_EQ(whileRunning, png);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(WinClipboard, EscapesQuotesOfTheTemporaryFolderInTheScriptPowerShellGets) {
    TempFolder base;
    // The folder name mixes an ASCII apostrophe with typographic single quotes, including the low
    // and reversed forms.
    const std::filesystem::path odd =
        base.path() / platform::pathFromText("O'Brien\u2019s \u201aTemp\u201b");
    std::filesystem::create_directories(odd);
    ScopedWinEnv tmp(L"TMP", odd.c_str());
    ScopedWinEnv temp(L"TEMP", odd.c_str());

    ASSERT_TRUE(copyImageToClipboard(*launcher, ClipboardTools::Windows, dataUrl).ok());
    const auto runs = standIn.runs();
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].arguments.size(), 5u);
    const std::string script = runs[0].arguments[4];
    const std::string path = platform::pathText(odd / clipboardImageFile().filename());
    EXPECT_EQ(script, clipboardImageScript(path));
    // Every one of these quote characters appears doubled in the script, not only the ASCII one.
    EXPECT_NE(script.find("O''Brien\u2019\u2019s \u201a\u201aTemp\u201b\u201b"), std::string::npos)
        << script;
}

TEST_F(WinClipboard, FailsWithItsOwnTextWhenPowerShellFailsAndRemovesTheFile) {
    // Exit code 1 gives the fixed text, and the image file is still removed.
    standIn.exitWith(1);
    Status copied = copyImageToClipboard(*launcher, ClipboardTools::Windows, dataUrl);
    ASSERT_FALSE(copied.ok());
    EXPECT_EQ(copied.error(), "Could not copy image to clipboard");
    EXPECT_FALSE(std::filesystem::exists(clipboardImageFile()));
}

TEST(WinClipboardWithoutPowerShell, FailsWithTheLaunchersMessageAndRemovesTheFile) {
    // Wine's own powershell.exe stub is found through PATH.
    ScopedWinEnv noPath(L"PATH", nullptr);
    auto launcher = makePlatformProcessLauncher();
    Status copied = copyImageToClipboard(*launcher, ClipboardTools::Windows,
                                         data_url::encodePng(sampleBytes(3)));
    ASSERT_FALSE(copied.ok());
    EXPECT_EQ(copied.error().rfind("Could not start powershell.exe: ", 0), 0u) << copied.error();
    EXPECT_FALSE(std::filesystem::exists(clipboardImageFile()));
}

// Through the real cmd.exe, which finds the stand-in clip.exe on PATH.
TEST_F(WinClipboard, CopiesTextAsItsUtf8BytesThroughCmdAndClip) {
    // The explicit length keeps all 27 bytes: non-ASCII UTF-8, CRLF, double quotes and cmd
    // metacharacters.
    const std::string text("caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac\r\nline \"2\" & <3>", 27);
    // The empty string is copied too; clip.exe then gets a pipe that is closed with nothing
    // written.
    for (const std::string& value : {text, std::string()}) {
        Status copied = copyTextToClipboard(*launcher, ClipboardTools::Windows, value);
        ASSERT_TRUE(copied.ok()) << copied.error();
    }
    const auto runs = standIn.runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(std::filesystem::path(runs[0].tool).filename(), "clip.exe");
    // clip.exe's input equals the text byte for byte, so cmd.exe interprets none of the
    // metacharacters.
    EXPECT_EQ(runs[0].input, text);
    EXPECT_EQ(runs[1].input, std::string());
}

TEST_F(WinClipboard, FailsWithItsOwnTextWhenClipFails) {
    // A failing clip.exe yields the fixed text, not the exit code.
    standIn.exitWith(1);
    Status copied = copyTextToClipboard(*launcher, ClipboardTools::Windows, "x");
    ASSERT_FALSE(copied.ok());
    EXPECT_EQ(copied.error(), "Could not copy to clipboard");
}

}  // namespace
}  // namespace kb::services
