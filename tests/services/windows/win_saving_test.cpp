/*
 * Exercises the Windows quick save, which takes a PNG data URL and a name, turns the name into a
 * file name Windows accepts, and writes the decoded bytes into the Pictures/Kestrelbay folder of
 * the profile that USERPROFILE names. It answers either the written path or an error text. Every
 * case saves the same 5000 sample bytes, checks both the answered path and the file's bytes, and
 * removes the file afterwards so that no later case finds it already there.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "codec/data_url.h"
#include "services/platform.h"
#include "services/saving.h"
#include "services/windows/win_text.h"
#include "stand_in_log.h"

namespace kb::services {
namespace {

using testing::readBytes;
using testing::sampleBytes;
using testing::ScopedWinEnv;
using testing::TempFolder;

// The Wine user's own profile, as Wine set USERPROFILE for the test.
std::filesystem::path userProfile() {
    wchar_t buffer[MAX_PATH + 1];
    // GetEnvironmentVariableW answers the number of characters copied, not counting the
    // terminator, so n sizes the wstring exactly; when the variable is missing it answers 0, the
    // path comes out empty, and the first test stops at its ASSERT_FALSE.
    const DWORD n = GetEnvironmentVariableW(L"USERPROFILE", buffer, MAX_PATH + 1);
    return std::filesystem::path(std::wstring(buffer, n));
}

class WinQuickSave : public ::testing::Test {
  protected:
    // gtest builds a fresh fixture for each test, so this path is taken from USERPROFILE before
    // any ScopedWinEnv in the test body changes it; the test that swaps the profile therefore
    // builds its expected paths from profile.path() instead of from this field.
    std::filesystem::path folder = userProfile() / "Pictures" / "Kestrelbay";
    std::vector<std::uint8_t> png = sampleBytes(5000, 3);
    // The tests compare each written file with png, so the save must decode this URL back to
    // exactly these 5000 bytes.
    std::string dataUrl = data_url::encodePng(png);
};

TEST_F(WinQuickSave, WritesIntoTheUsersPicturesFolderUnderTheCleanedName) {
    ASSERT_FALSE(userProfile().empty());
    // The surrounding spaces are dropped, ':' and '?' each become '-', and ".png" is appended,
    // giving "report- final-.png".
    auto saved = saveCaptureQuick(dataUrl, "  report: final?  ");
    ASSERT_TRUE(saved.ok()) << saved.error();
    const std::filesystem::path expected = folder / "report- final-.png";
    EXPECT_EQ(saved->path, platform::pathText(expected));
    EXPECT_EQ(readBytes(expected), png);
    std::filesystem::remove(expected);
}

TEST_F(WinQuickSave, CleansNamesIntoOnesWindowsAccepts) {
    // Each pair is an input name and the expected file name. Slashes, backslashes and the other
    // reserved characters each become one '-'. An existing ".PNG" ending is kept as it is. A name
    // that is empty or only dots falls back to kestrelbay-capture.png. A trailing dot is dropped
    // before ".png" is added. The non-ASCII bytes pass through unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a/b\\c", "a-b-c.png"},
        {"Shot.PNG", "Shot.PNG"},
        {"...", "kestrelbay-capture.png"},
        {"", "kestrelbay-capture.png"},
        {"notes.", "notes.png"},
        {"<x>|\"y\"*", "-x---y--.png"},
        {"\xc3\xbc\xc3\xb1\xc3\xaf \xe6\x97\xa5\xe6\x9c\xac",
         "\xc3\xbc\xc3\xb1\xc3\xaf \xe6\x97\xa5\xe6\x9c\xac.png"},
    };
    for (const auto& [name, file] : cases) {
        auto saved = saveCaptureQuick(dataUrl, name);
        ASSERT_TRUE(saved.ok()) << name << ": " << saved.error();
        // pathFromText and pathText convert in opposite directions, so the non-ASCII case names
        // the same file as the answered path.
        const std::filesystem::path expected = folder / platform::pathFromText(file);
        EXPECT_EQ(saved->path, platform::pathText(expected)) << name;
        EXPECT_EQ(readBytes(expected), png) << name;
        std::filesystem::remove(expected);
    }
}

TEST_F(WinQuickSave, ReplacesAFileOfTheSameNameAndAnswersTheSamePath) {
    // The first save writes 9000 different bytes, so the byte check below can only pass if the
    // second save replaced the file rather than keeping the old one.
    auto first = saveCaptureQuick(data_url::encodePng(sampleBytes(9000, 1)), "same");
    ASSERT_TRUE(first.ok()) << first.error();
    auto second = saveCaptureQuick(dataUrl, "same");
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_EQ(second->path, first->path);
    EXPECT_EQ(readBytes(folder / "same.png"), png);
    std::filesystem::remove(folder / "same.png");
}

TEST_F(WinQuickSave, CreatesPicturesAndItsKestrelbayFolderWhenMissing) {
    TempFolder profile;
    // For this test's lifetime USERPROFILE names an empty temporary folder, so the save has to
    // create both the Pictures level and the Kestrelbay level under it.
    ScopedWinEnv env(L"USERPROFILE", profile.path().c_str());
    auto saved = saveCaptureQuick(dataUrl, "x");
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(saved->path,
              platform::pathText(profile.path() / "Pictures" / "Kestrelbay" / "x.png"));
    EXPECT_EQ(readBytes(profile.path() / "Pictures" / "Kestrelbay" / "x.png"), png);
}

TEST_F(WinQuickSave, FailsWithoutUserProfileAndWritesNothing) {
    // The file is removed first, so the exists check at the end can fail only if this save wrote
    // it; folder still holds the real profile because the fixture read it before the variable was
    // unset.
    std::filesystem::remove(folder / "unset.png");
    // A null value unsets the variable instead of setting it to empty.
    ScopedWinEnv env(L"USERPROFILE", nullptr);
    auto saved = saveCaptureQuick(dataUrl, "unset");
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), "Environment variable USERPROFILE is not set");
    EXPECT_FALSE(std::filesystem::exists(folder / "unset.png"));
}

TEST_F(WinQuickSave, PassesTheFileSystemsMessageOnForANameWindowsRefuses) {
    // Control characters survive the cleaning, but no Windows file name may hold one.
    auto saved = saveCaptureQuick(dataUrl, "bell\x07");
    ASSERT_FALSE(saved.ok());
    // Only the presence of the name is checked, so the wording of the file system's message may
    // vary.
    EXPECT_NE(saved.error().find("bell"), std::string::npos) << saved.error();
}

}  // namespace
}  // namespace kb::services
