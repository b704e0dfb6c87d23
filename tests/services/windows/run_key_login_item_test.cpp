/*
 * Tests the Run-key login item store. Turning launch at login on writes one value under the
 * current user's Run key; turning it off deletes that value. Reading answers true only when a
 * string-typed value contains this program's path. The raw registry helpers bypass the store, so
 * the tests can check the exact bytes it wrote and plant values of other types and layouts. The
 * fixture switches the setting off before and after each test, so every test starts with no value
 * under the default key.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "services/platform.h"
#include "services/windows/run_key_login_item_store.h"
#include "services/windows/win_text.h"

namespace kb::services {
namespace {

// The default key the store uses; readRaw and writeRaw touch the same key so they see what the
// store writes.
const wchar_t* const kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

struct RawValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// The default name is the value the store writes. The function answers nullopt when the key cannot
// be opened or the value is missing.
std::optional<RawValue> readRaw(const wchar_t* name = L"Kestrelbay") {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    RawValue value;
    DWORD size = 0;
    // This first query passes no buffer and only learns the type and byte size. The second query
    // then reads into a buffer of that size.
    LSTATUS status = RegQueryValueExW(key, name, nullptr, &value.type, nullptr, &size);
    if (status == ERROR_SUCCESS) {
        value.data.resize(size);
        status = RegQueryValueExW(key, name, nullptr, &value.type, value.data.data(), &size);
    }
    RegCloseKey(key);
    // The status is checked after RegCloseKey, so the key is closed on both the success and the
    // failure path.
    if (status != ERROR_SUCCESS) return std::nullopt;
    return value;
}

// Creates the key if it is missing and stores the bytes exactly as given, with no terminator
// added, so tests control the layout. An ASSERT failure returns early from this void helper.
void writeRaw(DWORD type, const std::vector<BYTE>& data) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(
        RegSetValueExW(key, L"Kestrelbay", 0, type, data.data(), static_cast<DWORD>(data.size())),
        ERROR_SUCCESS);
    RegCloseKey(key);
}

// Copies the UTF-16 code units as raw bytes and, unless told not to, appends a two-byte zero
// terminator. For example, L"ab" becomes 6 bytes.
std::vector<BYTE> utf16Bytes(std::wstring_view text, bool withTerminator = true) {
    std::vector<BYTE> bytes(reinterpret_cast<const BYTE*>(text.data()),
                            reinterpret_cast<const BYTE*>(text.data() + text.size()));
    if (withTerminator) bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

class RunKeyLoginItem : public ::testing::Test {
  protected:
    // SetUp asserts that switching off works. TearDown ignores the result so that a failed test
    // still tries to clean up.
    void SetUp() override { ASSERT_TRUE(setLaunchAtLogin(store, false).ok()); }
    void TearDown() override { (void)setLaunchAtLogin(store, false); }

    // A read error fails the test but yields false, so callers only see an on/off answer.
    bool get(LoginItemStore& s) {
        auto enabled = getLaunchAtLogin(s);
        EXPECT_TRUE(enabled.ok()) << enabled.error();
        return enabled.ok() && *enabled;
    }

    RunKeyLoginItemStore store;
    std::string executable = platform::pathText(platform::executablePath().value());
};

// Expects REG_SZ holding the quoted path, then " --startup", with its terminator counted in the
// data.
TEST_F(RunKeyLoginItem, WritesTheQuotedProgramPathWithStartupAsAString) {
    auto set = setLaunchAtLogin(store, true);
    ASSERT_TRUE(set.ok()) << set.error();
    EXPECT_TRUE(*set);

    auto raw = readRaw();
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(raw->data, utf16Bytes(L"\"" + win::wide(executable) + L"\" --startup"));
    EXPECT_TRUE(get(store));
}

TEST_F(RunKeyLoginItem, TurningOffDeletesTheValueAndNeedsNoValueToBeThere) {
    ASSERT_TRUE(setLaunchAtLogin(store, true).ok());
    // The second round runs with no value left. Switching off must still succeed and answer false.
    for (int round = 0; round < 2; ++round) {
        auto set = setLaunchAtLogin(store, false);
        ASSERT_TRUE(set.ok()) << set.error();
        EXPECT_FALSE(*set);
        EXPECT_FALSE(readRaw());
        EXPECT_FALSE(get(store));
    }
}

struct StoredValue {
    std::string name;
    DWORD type;
    // Builds the stored text from this program's wide path. The name field becomes the test's name
    // suffix.
    std::function<std::wstring(const std::wstring& exe)> text;
    bool expected;
};

class RunKeyLoginItemValues : public RunKeyLoginItem,
                              public ::testing::WithParamInterface<StoredValue> {};

TEST_P(RunKeyLoginItemValues, ReadsTrueOnlyWhenAStringValueHoldsThisProgramsPath) {
    const std::wstring text = GetParam().text(win::wide(executable));
    // Writes the case's text under the case's type, with a terminator.
    writeRaw(GetParam().type, utf16Bytes(text));
    EXPECT_EQ(get(store), GetParam().expected);
}

// Upper-cases only ASCII a to z and leaves every other character as it is.
std::wstring upper(std::wstring s) {
    for (wchar_t& c : s) {
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    return s;
}

// Shows how matching works: the path is matched regardless of letter case and anywhere among other
// text. REG_EXPAND_SZ is matched unexpanded. Another path, a REG_BINARY value holding the path,
// and an empty string all read false.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunKeyLoginItemValues,
    ::testing::Values(
        StoredValue{"OtherLetterCase", REG_SZ,
                    [](const std::wstring& exe) { return L"\"" + upper(exe) + L"\" --startup"; },
                    true},
        StoredValue{"OtherArgumentsAround", REG_SZ,
                    [](const std::wstring& exe) { return L"cmd /c start \"\" " + exe + L" -x"; },
                    true},
        StoredValue{"ExpandableStringNotExpanded", REG_EXPAND_SZ,
                    [](const std::wstring& exe) { return L"%SystemRoot%\\x.exe " + exe; }, true},
        StoredValue{"ProgramElsewhere", REG_SZ,
                    [](const std::wstring&) {
                        return std::wstring(L"\"C:\\Old\\Kestrelbay.exe\" --startup");
                    },
                    false},
        StoredValue{"PathAsDwordBytes", REG_BINARY,
                    [](const std::wstring& exe) { return L"\"" + exe + L"\""; }, false},
        StoredValue{"Empty", REG_SZ, [](const std::wstring&) { return std::wstring(); }, false}),
    [](const auto& info) { return info.param.name; });

TEST_F(RunKeyLoginItem, ReadsAMultiStringHoldingThePathInAnyOfItsStrings) {
    std::vector<BYTE> data = utf16Bytes(L"first");
    const std::vector<BYTE> second = utf16Bytes(L"\"" + win::wide(executable) + L"\"");
    data.insert(data.end(), second.begin(), second.end());
    data.insert(data.end(), {0, 0});
    writeRaw(REG_MULTI_SZ, data);
    EXPECT_TRUE(get(store));
}

TEST_F(RunKeyLoginItem, ReadsAStringWrittenWithoutItsTerminator) {
    // A REG_SZ stored with no terminator still matches.
    writeRaw(REG_SZ, utf16Bytes(L"\"" + win::wide(executable) + L"\"", false));
    EXPECT_TRUE(get(store));
}

TEST_F(RunKeyLoginItem, AProgramMovedElsewhereReadsFalseUntilItIsSetAgain) {
    ASSERT_TRUE(setLaunchAtLogin(store, true).ok());
    RunKeyOptions options;
    options.executablePath = "C:\\New Place\\Kestrelbay.exe";
    // A store told a different executable path reads false while the value still names the old
    // path.
    RunKeyLoginItemStore moved(options);
    EXPECT_FALSE(get(moved));
    ASSERT_TRUE(setLaunchAtLogin(moved, true).ok());
    EXPECT_TRUE(get(moved));
    // Setting through moved overwrote the single value, so the original store now reads false.
    EXPECT_FALSE(get(store));
    auto raw = readRaw();
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->data, utf16Bytes(L"\"C:\\New Place\\Kestrelbay.exe\" --startup"));
}

TEST_F(RunKeyLoginItem, ReadingFailsWithTheSystemsMessageWhenTheKeyIsMissing) {
    RunKeyOptions options;
    options.subKey = L"Software\\Kestrelbay Test\\No Such Key";
    RunKeyLoginItemStore missing(options);
    auto enabled = getLaunchAtLogin(missing);
    ASSERT_FALSE(enabled.ok());
    EXPECT_EQ(enabled.error(), win::errorText(ERROR_FILE_NOT_FOUND));
}

TEST_F(RunKeyLoginItem, SettingCreatesAMissingKey) {
    const wchar_t* subKey = L"Software\\Kestrelbay Test\\Created Run";
    // Deleting the tree first makes the store create the key itself; deleting it again afterwards
    // leaves no test key behind.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Kestrelbay Test");
    RunKeyOptions options;
    options.subKey = subKey;
    RunKeyLoginItemStore fresh(options);
    ASSERT_TRUE(setLaunchAtLogin(fresh, true).ok());
    EXPECT_TRUE(get(fresh));
    ASSERT_TRUE(setLaunchAtLogin(fresh, false).ok());
    EXPECT_FALSE(get(fresh));
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Kestrelbay Test");
}

}  // namespace
}  // namespace kb::services
