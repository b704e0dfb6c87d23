#include "views/common/release_info.h"

#include <cmath>

#include "codec/json.h"

namespace kb::views {

// Parses a release answer into ReleaseInfo: a string version is required, and each other member is
// taken only when its JSON type fits.
std::optional<ReleaseInfo> parseReleaseInfo(std::string_view body) {
    auto parsed = json::parse(body);
    if (!parsed || !parsed->isObject()) return std::nullopt;
    const json::Value* version = parsed->find("version");
    if (!version || !version->isString()) return std::nullopt;

    ReleaseInfo release;
    release.version = version->asString();
    if (const json::Value* url = parsed->find("downloadUrl"); url && url->isString())
        release.downloadUrl = url->asString();
    if (const json::Value* hash = parsed->find("sha256"); hash && hash->isString())
        release.sha256 = hash->asString();
    // size is kept only as a non-negative whole number below 9.0e15, so 1048576 is taken while
    // 12.5, -1 or 1e16 leave it absent; this also keeps the conversion to uint64 exact.
    if (const json::Value* size = parsed->find("size");
        size && size->isNumber() && size->asNumber() >= 0 &&
        size->asNumber() == std::floor(size->asNumber()) && size->asNumber() < 9.0e15)
        release.size = std::uint64_t(size->asNumber());
    if (const json::Value* notes = parsed->find("notes"); notes && notes->isArray()) {
        // Non-string notes are skipped, and the remaining ones keep their order.
        for (const json::Value& note : notes->asArray())
            if (note.isString()) release.notes.push_back(note.asString());
    }
    return release;
}

}  // namespace kb::views
