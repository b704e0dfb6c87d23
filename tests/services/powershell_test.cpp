/*
 * Checks the pieces that build a PowerShell call for Windows: escaping text for a single-quoted
 * literal, the clipboard image script built around that escape, the argument list for
 * powershell.exe, and quoting arguments into one command line.
 */
#include "services/powershell.h"

#include <gtest/gtest.h>

#include "services/windows_command_line.h"

namespace kb::services {
namespace {

struct TextCase {
    std::string input;
    std::string expected;
};

class PowerShellEscaping : public ::testing::TestWithParam<TextCase> {};

TEST_P(PowerShellEscaping, DoublesEveryKindOfSingleQuoteAndTouchesNothingElse) {
    EXPECT_EQ(escapePowerShellLiteral(GetParam().input), GetParam().expected);
}

// Besides the ASCII quote, the four Unicode single quotation marks U+2018 to U+201B are doubled,
// since PowerShell also treats them as quote characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, PowerShellEscaping,
    ::testing::Values(
        TextCase{"", ""},
        TextCase{"C:\\Users\\Ann\\AppData\\Local\\Temp\\k.png",
                 "C:\\Users\\Ann\\AppData\\Local\\Temp\\k.png"},
        TextCase{"O'Brien", "O''Brien"}, TextCase{"''", "''''"},
        TextCase{"\u2018a\u2019b\u201ac\u201b",
                 "\u2018\u2018a\u2019\u2019b\u201a\u201ac\u201b\u201b"},
        // Double quotes, backticks, dollars and the neighbours of the quote block stay.
        TextCase{"\u201c$x`\"\u2017\u201c\u201d", "\u201c$x`\"\u2017\u201c\u201d"},
        // A byte that is no UTF-8 passes through untouched.
        TextCase{"a\xff'b", "a\xff''b"}));

TEST(ClipboardImageScript, PutsTheEscapedPathBetweenTheFixedParts) {
    EXPECT_EQ(clipboardImageScript("C:\\Users\\O'Brien\u2019s\\Temp\\kestrelbay-clipboard-42.png"),
              "Add-Type -AssemblyName System.Windows.Forms; Add-Type -AssemblyName System.Drawing; "
              "$img=[System.Drawing.Image]::FromFile('C:\\Users\\O''"
              "Brien\u2019\u2019s\\Temp\\kestrelbay-clipboard-42.png'); "
              "[System.Windows.Forms.Clipboard]::SetImage($img); $img.Dispose()");
}

TEST(PowerShellRun, StartsPowerShellWithoutProfileOrPolicyAndTheScriptAsOneArgument) {
    // The script is one argument, spaces included, after -Command.
    EXPECT_EQ(powerShellRun("Write-Output 'a b'"),
              (ProgramCall{
                  "powershell.exe",
                  {"-NoProfile", "-ExecutionPolicy", "Bypass", "-Command", "Write-Output 'a b'"}}));
}

class WindowsArgumentQuoting : public ::testing::TestWithParam<TextCase> {};

TEST_P(WindowsArgumentQuoting, QuotesSoThatTheChildReadsTheArgumentBackUnchanged) {
    EXPECT_EQ(quoteWindowsArgument(GetParam().input), GetParam().expected);
}

// An argument stays bare only when it is non-empty and has no space or quote. Inside quotes, a run
// of backslashes is doubled only where a double quote follows, the closing one included, so two
// backslashes before a quote become four plus one more escaping the quote itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsArgumentQuoting,
    ::testing::Values(TextCase{"-NoProfile", "-NoProfile"}, TextCase{"C:\\a\\b\\", "C:\\a\\b\\"},
                      TextCase{"", "\"\""}, TextCase{"a b", "\"a b\""},
                      TextCase{"say \"hi\"", "\"say \\\"hi\\\"\""},
                      TextCase{"C:\\dir with space\\", "\"C:\\dir with space\\\\\""},
                      TextCase{"x\\\\\"y", "\"x\\\\\\\\\\\"y\""}));

// Only the program path holds a space and gets quotes; /C stays bare.
TEST(WindowsCommandLine, QuotesAProgramWithSpacesAndEveryArgument) {
    EXPECT_EQ(windowsCommandLine("C:\\Program Files\\k.exe", {"/C", "a b"}),
              "\"C:\\Program Files\\k.exe\" /C \"a b\"");
}

}  // namespace
}  // namespace kb::services
