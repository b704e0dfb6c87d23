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
// Where the program's short-lived files go: the user's own temporary folder (on POSIX
// $XDG_RUNTIME_DIR, which only the user can enter, before TMPDIR and /tmp).
std::filesystem::path temporaryFolder();
std::uint64_t processId();
// The running program's own file.
Result<std::filesystem::path> executablePath();

// A path as UTF-8 text; parts that are not valid Unicode become U+FFFD.
std::string pathText(const std::filesystem::path& path);
std::filesystem::path pathFromText(std::string_view utf8);

// Creates the file or truncates it, then writes every byte.
Status writeWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Creates the file or replaces it once the new content is complete: the bytes go into a
// new file in the same folder, reach the disk, and that file is renamed over `path`.
// Until then the old file stays whole; a failure leaves no partial file; a symbolic
// link at `path` is itself replaced, whatever it points to is left alone. A replaced
// file keeps its permissions.
Status replaceWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Creates a new file that only the current user can open, never through a link, and
// writes every byte. A file already at `path` (left by an earlier process of the same
// id) is removed first; a file that cannot be removed fails the call.
Status writePrivateFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace kb::services::platform
