#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kb::views {

// The service's answer about the latest release.
struct ReleaseInfo {
    std::string version;
    std::string downloadUrl;
    std::optional<std::string> sha256;  // handed to the shell unchanged; null when absent
    std::vector<std::string> notes;
    // The installer's size in bytes, when the release gives it as a whole number.
    std::optional<std::uint64_t> size = std::nullopt;

    bool operator==(const ReleaseInfo&) const = default;
};

// Reads a release answer. Nothing when it is not a JSON object or its `version` is
// missing or not text; other members of a wrong type read as absent.
std::optional<ReleaseInfo> parseReleaseInfo(std::string_view body);

}  // namespace kb::views
