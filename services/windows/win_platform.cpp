#include <windows.h>

#include <algorithm>

#include "services/clipboard.h"
#include "services/platform.h"
#include "services/windows/win_text.h"

namespace kb::services::platform {

const char* const kHomeVariable = "USERPROFILE";

namespace {

bool hasUnpairedSurrogate(std::wstring_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            ++i;
        } else if (s[i] >= 0xD800 && s[i] <= 0xDFFF) {
            return true;
        }
    }
    return false;
}

}  // namespace

Result<std::filesystem::path> homeFolder() {
    const DWORD needed = GetEnvironmentVariableW(L"USERPROFILE", nullptr, 0);
    if (needed == 0) return fail("Environment variable USERPROFILE is not set");
    std::wstring value(needed, L'\0');
    const DWORD n = GetEnvironmentVariableW(L"USERPROFILE", value.data(), needed);
    value.resize(n);
    if (hasUnpairedSurrogate(value))
        return fail("Environment variable USERPROFILE is not valid Unicode");
    return std::filesystem::path(value);
}

std::filesystem::path temporaryFolder() {
    // GetTempPath2W only exists on newer systems; look it up instead of linking to it.
    using TempPathFn = DWORD(WINAPI*)(DWORD, LPWSTR);
    static const auto temp2 = reinterpret_cast<TempPathFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTempPath2W")));
    wchar_t buffer[MAX_PATH + 1];
    const DWORD n = temp2 ? temp2(MAX_PATH + 1, buffer) : GetTempPathW(MAX_PATH + 1, buffer);
    return std::filesystem::path(std::wstring(buffer, n));
}

std::uint64_t processId() {
    return GetCurrentProcessId();
}

Result<std::filesystem::path> executablePath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return fail("Could not find the program's own file: " + win::errorText(GetLastError()));
        if (n < buffer.size()) {
            buffer.resize(n);
            return std::filesystem::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string pathText(const std::filesystem::path& path) {
    return win::narrow(path.native());
}

std::filesystem::path pathFromText(std::string_view utf8) {
    return std::filesystem::path(win::wide(utf8));
}

Status writeWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return fail("Could not write " + pathText(path) + ": " + win::errorText(error));
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk =
            static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
            const DWORD error = GetLastError();
            CloseHandle(file);
            return fail("Could not write " + pathText(path) + ": " + win::errorText(error));
        }
        done += written;
    }
    CloseHandle(file);
    return {};
}

}  // namespace kb::services::platform

namespace kb::services {

ClipboardTools platformClipboardTools() {
    return ClipboardTools::Windows;
}

}  // namespace kb::services
