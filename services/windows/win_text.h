/*
 * Converts between UTF-8 strings and the wide strings of the Windows API through the portable
 * UTF-16 routines, and gives the text of a system error code.
 */
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "services/text.h"

namespace kb::services::win {

// wchar_t is 16 bits on Windows, so each UTF-16 unit maps to one wchar_t, and the cast in narrow
// reads the same units.
inline std::wstring wide(std::string_view utf8) {
    std::u16string u16 = text::utf16FromUtf8(utf8);
    return std::wstring(u16.begin(), u16.end());
}

inline std::string narrow(std::wstring_view w) {
    return text::utf8FromUtf16(
        std::u16string_view(reinterpret_cast<const char16_t*>(w.data()), w.size()));
}

// The system's own message for an error code, without the trailing line break.
inline std::string errorText(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // A code with no system text becomes "Windows error" followed by its decimal number.
    std::string message =
        n ? narrow(std::wstring_view(buffer, n)) : "Windows error " + std::to_string(code);
    if (buffer) LocalFree(buffer);
    // Trailing spaces are trimmed along with CR and LF.
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
        message.pop_back();
    }
    return message;
}

}  // namespace kb::services::win
