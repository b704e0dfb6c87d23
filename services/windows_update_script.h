#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kb::services {

// The installer's file name in the temporary folder: Kestrelbay_<digits>_x64-setup.exe.
std::string installerFileName(std::string_view versionDigits);
// Where the download goes until it has passed the checks: the installer's path with
// ".download" added.
std::string partialDownloadPath(std::string_view installerPath);

// The PowerShell script that downloads `url` to the partial file, checks its size (at
// least 1 MiB) and, with an expected hash, its SHA-256, moves it to the installer path
// and starts it. Every value it carries is escaped for single quotes.
std::string updateScript(std::string_view partialPath, std::string_view installerPath,
                         std::string_view url, const std::optional<std::string>& expectedHash);

}  // namespace kb::services
