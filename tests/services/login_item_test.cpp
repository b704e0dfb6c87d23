/*
 * Exercises the launch-at-login service through the XDG autostart store and a fake store. Setting
 * writes a desktop entry whose Exec line quotes this program's path and adds --startup. Unsetting
 * deletes that entry. Reading answers true only when the entry's main group runs that path. A
 * fixture gives each test its own temporary config folder and a store pointed at its autostart
 * subfolder, while other suites cover where that folder comes from, how the path to launch is
 * chosen and how failures surface.
 */
#include "services/login_item.h"

#include <gtest/gtest.h>

#include <fstream>

#include "native_test_support.h"
#include "services/fakes/fake_login_item_store.h"
#include "services/linux/xdg_autostart_store.h"

namespace kb::services {
namespace {

using testing::readText;
using testing::ScopedEnv;
using testing::TempFolder;

constexpr const char* kExecutable = "/opt/Kestrel Bay/kestrelbay";

// Members are built in declaration order, so config must come before folder, entry and store, each
// of which is derived from the one above it.
class XdgLoginItem : public ::testing::Test {
  protected:
    TempFolder config;
    std::filesystem::path folder = config.path() / "autostart";
    std::filesystem::path entry = folder / "Kestrelbay.desktop";
    XdgAutostartStore store{{folder, kExecutable}};

    // Records a test failure if the read errors and turns that error into false, so callers
    // compare a plain bool.
    bool get() {
        auto enabled = getLaunchAtLogin(store);
        EXPECT_TRUE(enabled.ok()) << enabled.error();
        return enabled.ok() && *enabled;
    }
    // Writes the text verbatim in binary mode after creating the folder, so a test can plant any
    // entry, even an empty or malformed one.
    void writeEntry(const std::string& text) {
        std::filesystem::create_directories(folder);
        std::ofstream(entry, std::ios::binary) << text;
    }
};

TEST_F(XdgLoginItem, SetCreatesTheFolderAndAnEntryStartingThisProgramWithStartup) {
    auto set = setLaunchAtLogin(store, true);
    ASSERT_TRUE(set.ok()) << set.error();
    EXPECT_TRUE(*set);
    // The path holds a space, so it is written between double quotes; the search includes both
    // newlines so the whole line must match.
    EXPECT_NE(readText(entry).find("\nExec=\"/opt/Kestrel Bay/kestrelbay\" --startup\n"),
              std::string::npos)
        << readText(entry);
    EXPECT_TRUE(get());
}

TEST_F(XdgLoginItem, UnsetDeletesTheEntryAndSucceedsWhenThereIsNone) {
    // The first round unsets when no entry exists, which must still succeed, and the second unsets
    // the entry the first round wrote.
    for (int round = 0; round < 2; ++round) {
        auto set = setLaunchAtLogin(store, false);
        ASSERT_TRUE(set.ok()) << set.error();
        EXPECT_FALSE(*set);
        EXPECT_FALSE(get());
        ASSERT_TRUE(setLaunchAtLogin(store, true).ok());
    }
    ASSERT_TRUE(setLaunchAtLogin(store, false).ok());
    EXPECT_FALSE(std::filesystem::exists(entry));
}

TEST_F(XdgLoginItem, KeepsCharactersTheExecLineReservesReadable) {
    XdgAutostartStore odd{{folder, "/opt/a$b\\c%d\"e/kb"}};
    ASSERT_TRUE(setLaunchAtLogin(odd, true).ok());
    // The dollar and the double quote get a backslash, that backslash is itself doubled, a lone
    // backslash ends up as four, and the percent sign is doubled; reading the entry back as
    // enabled shows the reader undoes both layers.
    EXPECT_NE(readText(entry).find("\nExec=\"/opt/a\\\\$b\\\\\\\\c%%d\\\\\"e/kb\" --startup\n"),
              std::string::npos)
        << readText(entry);
    auto enabled = getLaunchAtLogin(odd);
    ASSERT_TRUE(enabled.ok()) << enabled.error();
    EXPECT_TRUE(*enabled);
}

struct EntryCase {
    std::string name;
    std::string text;
    bool expected;
};

class XdgLoginItemEntries : public XdgLoginItem, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(XdgLoginItemEntries, ReadsTrueOnlyWhenTheCommandHoldsThisProgramsPath) {
    writeEntry(GetParam().text);
    EXPECT_EQ(get(), GetParam().expected);
}

// Matching ignores letter case and tolerates a prefix command, extra arguments, a missing pair of
// quotes and spaces around the equals sign, but it needs this exact path inside the [Desktop
// Entry] group; an Exec key under another group does not count.
INSTANTIATE_TEST_SUITE_P(
    Entries, XdgLoginItemEntries,
    ::testing::Values(
        EntryCase{"OtherLetterCase",
                  "[Desktop Entry]\nExec=\"/OPT/kestrel bay/KESTRELBAY\" --startup\n", true},
        EntryCase{"ExtraArguments",
                  "[Desktop Entry]\nExec=env GDK_BACKEND=x11 \"/opt/Kestrel Bay/kestrelbay\" "
                  "--startup --verbose\n",
                  true},
        EntryCase{"UnquotedWithSpaces", "[Desktop Entry]\nExec = /opt/Kestrel Bay/kestrelbay\n",
                  true},
        EntryCase{"AnotherPath",
                  "[Desktop Entry]\nExec=\"/opt/Kestrel Bay/old/kestrelbay\" --startup\n", false},
        EntryCase{"NoExec", "[Desktop Entry]\nName=Kestrelbay\n", false},
        EntryCase{
            "ExecOfAnotherGroup",
            "[Desktop Entry]\nName=K\n[Desktop Action x]\nExec=\"/opt/Kestrel Bay/kestrelbay\"\n",
            false},
        EntryCase{"Empty", "", false}),
    [](const auto& info) { return info.param.name; });

TEST_F(XdgLoginItem, AnEntryForAnotherPathIsOverwrittenBySet) {
    // An entry naming a different program reads as off, and setting rewrites the file rather than
    // keeping the old line.
    writeEntry("[Desktop Entry]\nType=Application\nExec=\"/usr/bin/kestrelbay\" --startup\n");
    EXPECT_FALSE(get());
    ASSERT_TRUE(setLaunchAtLogin(store, true).ok());
    EXPECT_TRUE(get());
    EXPECT_EQ(readText(entry).find("/usr/bin/kestrelbay"), std::string::npos);
}

TEST_F(XdgLoginItem, AFolderThatCannotBeOpenedFailsWithItsError) {
    // A regular file in place of the autostart folder makes the read fail with the operating
    // system's message.
    std::ofstream(folder) << "a file where the folder should be";
    auto enabled = getLaunchAtLogin(store);
    ASSERT_FALSE(enabled.ok());
    EXPECT_NE(enabled.error().find("Not a directory"), std::string::npos) << enabled.error();
}

struct FolderCase {
    std::optional<std::string> configHome;
    std::string expectedUnderRoot;
};

class XdgAutostartFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(XdgAutostartFolder, FollowsXdgConfigHomeOrFallsBackToDotConfig) {
    TempFolder root;
    ScopedEnv home("HOME", root.path().string());
    // With XDG_CONFIG_HOME unset the store falls back to HOME/.config; both variables are restored
    // when the ScopedEnv objects leave scope.
    ScopedEnv configHome("XDG_CONFIG_HOME",
                         GetParam().configHome
                             ? std::optional((root.path() / *GetParam().configHome).string())
                             : std::nullopt);
    XdgAutostartStore store{{std::nullopt, kExecutable}};
    ASSERT_TRUE(setLaunchAtLogin(store, true).ok());
    EXPECT_TRUE(std::filesystem::exists(root.path() / GetParam().expectedUnderRoot));
}

INSTANTIATE_TEST_SUITE_P(Folders, XdgAutostartFolder,
                         ::testing::Values(FolderCase{"cfg", "cfg/autostart/Kestrelbay.desktop"},
                                           FolderCase{std::nullopt,
                                                      ".config/autostart/Kestrelbay.desktop"}));

struct LaunchPathCase {
    std::string runningFile;
    std::optional<std::string> appImage;
    std::string expected;
};

TEST(XdgLaunchPath, IsTheAppImageFileOrTheProgramsFileEvenAfterAPackageUpgradeReplacedIt) {
    // A trailing " (deleted)" marker is dropped, a non-empty APPIMAGE wins over the running file,
    // an empty APPIMAGE counts as unset, and the marker inside a folder name is kept.
    const LaunchPathCase cases[] = {
        {"/usr/bin/kestrelbay", std::nullopt, "/usr/bin/kestrelbay"},
        {"/usr/bin/kestrelbay (deleted)", std::nullopt, "/usr/bin/kestrelbay"},
        {"/tmp/.mount_KestreXYZ/usr/bin/kestrelbay", "/home/ann/Kestrelbay.AppImage",
         "/home/ann/Kestrelbay.AppImage"},
        {"/opt/kb/kestrelbay", "", "/opt/kb/kestrelbay"},
        {"/opt/kb (deleted)/kestrelbay", std::nullopt, "/opt/kb (deleted)/kestrelbay"},
    };
    for (const LaunchPathCase& c : cases) {
        SCOPED_TRACE(c.runningFile + ", APPIMAGE " + c.appImage.value_or("unset"));
        EXPECT_EQ(launchPathOf(c.runningFile, c.appImage), c.expected);
    }
}

TEST(XdgLaunchPath, TheStoreWritesTheAppImageFileForTheRunningProgram) {
    TempFolder config;
    ScopedEnv appImage("APPIMAGE", std::optional<std::string>("/home/ann/Kestrel Bay.AppImage"));
    // The folder is given directly, so the entry lands in it without an autostart subfolder, and
    // the missing executable path comes from APPIMAGE.
    XdgAutostartStore store{{config.path(), std::nullopt}};
    ASSERT_TRUE(setLaunchAtLogin(store, true).ok());
    EXPECT_NE(readText(config.path() / "Kestrelbay.desktop")
                  .find("\nExec=\"/home/ann/Kestrel Bay.AppImage\" --startup\n"),
              std::string::npos);
    auto enabled = getLaunchAtLogin(store);
    ASSERT_TRUE(enabled.ok()) << enabled.error();
    EXPECT_TRUE(*enabled);
}

TEST(LoginItem, FailsBothWaysWhenTheProgramsPathIsUnknown) {
    FakeLoginItemStore store("/opt/kb");
    store.failExecutablePath("no path");
    // Even disabling needs the path, so both directions report the store's error unchanged.
    for (bool enabled : {true, false}) {
        auto set = setLaunchAtLogin(store, enabled);
        ASSERT_FALSE(set.ok());
        EXPECT_EQ(set.error(), "no path");
    }
    auto get = getLaunchAtLogin(store);
    ASSERT_FALSE(get.ok());
    EXPECT_EQ(get.error(), "no path");
}

TEST(LoginItem, RunKeyValueQuotesThePathAndAddsStartup) {
    // Same shape as the Exec line: the quoted path followed by --startup.
    EXPECT_EQ(runKeyValue("C:\\Program Files\\Kestrelbay\\Kestrelbay.exe"),
              "\"C:\\Program Files\\Kestrelbay\\Kestrelbay.exe\" --startup");
}

}  // namespace
}  // namespace kb::services
