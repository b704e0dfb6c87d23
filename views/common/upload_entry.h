#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "codec/json.h"

namespace kb::views {

// The upload history keeps the 20 entries its request asks for, whatever comes back.
inline constexpr std::size_t kHistoryLimit = 20;
// The box a history entry's thumbnail is shown in, in device-independent pixels.
inline constexpr int kThumbnailWidth = 72;
inline constexpr int kThumbnailHeight = 48;

// One entry of the upload history, read once from the service's object (or the stored
// one): the members the program uses, typed, and the object itself as it came, other
// members included, which is what the local store keeps.
struct UploadEntry {
    std::string id;  // empty when the object has no text id
    std::string title;
    std::optional<double> fileSize;  // none when it is not a number
    std::string createdAt;
    std::optional<std::string> shareUrl;  // none when absent, null or not text
    json::Value source;

    bool operator==(const UploadEntry& other) const {
        return json::write(source) == json::write(other.source);
    }
};

// The entry an object makes; nothing for a value that is not an object.
std::optional<UploadEntry> uploadEntryOf(json::Value object);
// The entries of a list, objects only, at most the history limit of them.
std::vector<UploadEntry> uploadEntriesOf(const json::Value::Array& list);
// The objects of the entries, for storing.
json::Value::Array sourcesOf(const std::vector<UploadEntry>& entries);

}  // namespace kb::views
