/*
 * Pins the pure parts of the Windows updater: the URL check, the version digits and installer name
 * built from them, the expected hash, the side path for a download in progress, and the PowerShell
 * text of the update script. The URL cases form a parameterised table run through one check, with
 * the prefix and a lower-case .exe suffix. The other tests compare exact strings, so any change to
 * the generated script must be mirrored here byte for byte.
 */
#include "services/updater.h"

#include <gtest/gtest.h>

#include "services/windows_update_script.h"

namespace kb::services {
namespace {

constexpr std::string_view kPrefix = "https://kestrelbay.app/downloads/";

struct UrlCase {
    std::string url;
    bool trusted;
};

class TrustedUpdateUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(TrustedUpdateUrl, NeedsThePrefixByteForByteAndALowerCaseExeAtTheVeryEnd) {
    // A URL passes only if it starts with the prefix byte for byte and ends in .exe. The table
    // refuses dot segments and their escaped forms, backslashes, queries, fragments and any change
    // of case.
    EXPECT_EQ(isTrustedUpdateUrl(GetParam().url, kPrefix, ".exe"), GetParam().trusted)
        << GetParam().url;
}

// Only the first two cases are trusted. The second shows that quotes and a non-ASCII character
// after the prefix are accepted, which leaves their escaping to the script.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrustedUpdateUrl,
    ::testing::Values(UrlCase{"https://kestrelbay.app/downloads/Kestrelbay_0.5.0_x64-setup.exe",
                              true},
                      UrlCase{"https://kestrelbay.app/downloads/a/b'c\u2019.exe", true},
                      UrlCase{"https://kestrelbay.app/downloads/setup.EXE", false},
                      UrlCase{"https://kestrelbay.app/downloads/../setup.exe", false},
                      UrlCase{"https://kestrelbay.app/downloads/%2e%2e/setup.exe", false},
                      UrlCase{"https://kestrelbay.app/downloads/..%2fsetup.exe", false},
                      UrlCase{"https://kestrelbay.app/downloads/a\\..\\..\\setup.exe", false},
                      UrlCase{"https://kestrelbay.app/downloads/./setup.exe", false},
                      UrlCase{"https://kestrelbay.app/downloads/setup.exe?x=1", false},
                      UrlCase{"https://kestrelbay.app/downloads/setup.exe#top", false},
                      UrlCase{"https://Kestrelbay.app/downloads/setup.exe", false},
                      UrlCase{"HTTPS://kestrelbay.app/downloads/setup.exe", false},
                      UrlCase{"http://kestrelbay.app/downloads/setup.exe", false},
                      UrlCase{"https://kestrelbay.app/download/setup.exe", false},
                      UrlCase{"https://kestrelbay.app.evil.example/downloads/setup.exe", false},
                      UrlCase{"https://evil.example/https://kestrelbay.app/downloads/x.exe", false},
                      UrlCase{"", false}));

TEST(UpdateVersionDigits, KeepsOnlyAsciiDigitsAndDotsInOrder) {
    // Digits and dots are kept in place, so the suffix of "1.2.3-rc.1" adds ".1" to the version.
    EXPECT_EQ(versionDigits("1.2.3-rc.1"), "1.2.3.1");
    EXPECT_EQ(versionDigits("v0.5.0"), "0.5.0");
    EXPECT_EQ(versionDigits(""), "");
    EXPECT_EQ(versionDigits("beta"), "");
    // Digits of other scripts are not ASCII digits.
    EXPECT_EQ(versionDigits("\xd9\xa1.2 \\..\\x"), ".2..");
    // installerFileName puts the digits between fixed parts. With no digits, as for "beta", the
    // two underscores meet.
    EXPECT_EQ(installerFileName(versionDigits("1.2.3-rc.1")), "Kestrelbay_1.2.3.1_x64-setup.exe");
    EXPECT_EQ(installerFileName(versionDigits("beta")), "Kestrelbay__x64-setup.exe");
}

TEST(UpdateExpectedHash, TrimsAndRaisesLettersOrLeavesTheCheckOut) {
    // No hash, an empty one, or one made only of whitespace, non-breaking space included, all
    // leave the checksum step out of the script.
    EXPECT_EQ(expectedHash(std::nullopt), std::nullopt);
    EXPECT_EQ(expectedHash(""), std::nullopt);
    EXPECT_EQ(expectedHash(" \t\u00a0\n"), std::nullopt);
    // Outer whitespace is dropped and ASCII letters are raised. Non-ASCII letters and quotes pass
    // unchanged, so escaping them is left to the script.
    EXPECT_EQ(expectedHash("  ab12cdEF\n"), "AB12CDEF");
    EXPECT_EQ(expectedHash("\u00e9a'b"), "\u00e9A'B");
}

TEST(UpdatePartialDownload, IsTheInstallerPathWithDownloadAdded) {
    // The script downloads to this side path and moves the file onto the installer name only after
    // its checks.
    EXPECT_EQ(partialDownloadPath("C:\\T\\Kestrelbay_1_x64-setup.exe"),
              "C:\\T\\Kestrelbay_1_x64-setup.exe.download");
}

TEST(UpdateScript, IsTheFixedScriptWithEveryValueEscaped) {
    // Each value is put in single quotes with every quote doubled. That includes the right single
    // quotation mark, which PowerShell also treats as a single quote.
    EXPECT_EQ(
        updateScript("C:\\Users\\O'Neil\\Temp\\K_1_x64-setup.exe.download",
                     "C:\\Users\\O'Neil\\Temp\\K_1_x64-setup.exe",
                     "https://kestrelbay.app/downloads/it\u2019s'.exe", "AB'C"),
        "$ErrorActionPreference='Stop'; $ProgressPreference='SilentlyContinue'; "
        "$partial='C:\\Users\\O''Neil\\Temp\\K_1_x64-setup.exe.download'; "
        "$installer='C:\\Users\\O''Neil\\Temp\\K_1_x64-setup.exe'; "
        "Remove-Item -LiteralPath $partial,$installer -Force -ErrorAction SilentlyContinue; "
        "Invoke-WebRequest -Uri 'https://kestrelbay.app/downloads/it\u2019\u2019s''.exe' "
        "-OutFile $partial -UseBasicParsing -ErrorAction Stop; "
        "$download=Get-Item -LiteralPath $partial; "
        "if ($download.Length -lt 1048576) { throw 'Downloaded installer is incomplete.' }; "
        "$expected='AB''C'; $actual=(Get-FileHash -LiteralPath $partial -Algorithm SHA256).Hash; "
        "if ($actual -ne $expected) { throw 'Installer checksum mismatch.' }; "
        "Move-Item -LiteralPath $partial -Destination $installer -Force; "
        "Start-Process -FilePath $installer");
}

TEST(UpdateScript, LeavesTheHashCheckOutWithoutAnExpectedHash) {
    // Without an expected hash, the script drops the $expected and $actual lines and their check.
    // The check that the download is at least 1048576 bytes stays.
    EXPECT_EQ(updateScript("p.download", "p", "u", std::nullopt),
              "$ErrorActionPreference='Stop'; $ProgressPreference='SilentlyContinue'; "
              "$partial='p.download'; $installer='p'; "
              "Remove-Item -LiteralPath $partial,$installer -Force -ErrorAction SilentlyContinue; "
              "Invoke-WebRequest -Uri 'u' -OutFile $partial -UseBasicParsing -ErrorAction Stop; "
              "$download=Get-Item -LiteralPath $partial; "
              "if ($download.Length -lt 1048576) { throw 'Downloaded installer is incomplete.' }; "
              "Move-Item -LiteralPath $partial -Destination $installer -Force; "
              "Start-Process -FilePath $installer");
}

}  // namespace
}  // namespace kb::services
