/*
 * Helpers for update requests: checking the URL, reducing a version to digits and dots, and
 * normalising the expected hash.
 */
#include "services/updater.h"

#include "codec/web_address.h"
#include "services/text.h"

namespace kb::services {

bool isTrustedUpdateUrl(std::string_view url, std::string_view prefix, std::string_view extension) {
    return web::isPlainAddress(url) && url.starts_with(prefix) && url.ends_with(extension);
}

std::string versionDigits(std::string_view version) {
    std::string digits;
    for (char c : version) {
        // Every other byte, letters included, is dropped, so "v2.0b" gives "2.0".
        if ((c >= '0' && c <= '9') || c == '.') digits += c;
    }
    return digits;
}

std::optional<std::string> expectedHash(const std::optional<std::string>& sha256) {
    if (!sha256) return std::nullopt;
    std::string hash(text::trimWhiteSpace(*sha256));
    if (hash.empty()) return std::nullopt;
    for (char& c : hash) {
        // Only a to z is raised, so "ab12" becomes "AB12". Inner characters such as spaces stay as
        // they are.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return hash;
}

}  // namespace kb::services
