#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "codec/result.h"

// The few operating-system answers the save, clipboard and login-item rules need; one
// implementation per OS (linux/posix_platform.cpp, windows/win_platform.cpp).
namespace kb::services::platform {

// The variable the quick-save folder is built from: HOME, or USERPROFILE on Windows.
extern const char* const kHomeVariable;

// The home folder from kHomeVariable; fails when it is unset or not valid Unicode.
Result<std::filesystem::path> homeFolder();
std::filesystem::path temporaryFolder();
std::uint64_t processId();
// The running program's own file.
Result<std::filesystem::path> executablePath();

// A path as UTF-8 text; parts that are not valid Unicode become U+FFFD.
std::string pathText(const std::filesystem::path& path);
std::filesystem::path pathFromText(std::string_view utf8);

// Creates the file or truncates it, then writes every byte.
Status writeWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace kb::services::platform
