/*
 * Reads and writes the views' structured values in a LocalStore: upload history, hidden history
 * ids, the file-name sequence number, the launch-at-login choice and a pending upload
 * notification. Each reader returns an empty or default value when its key is missing or its text
 * does not parse. Each writer replaces the whole stored text through LocalStore::set, so watchers
 * of that key are told. JSON values pass through readJson, which can also refuse texts over a byte
 * limit.
 */
#include "views/common/local_state.h"

#include <algorithm>
#include <charconv>

#include "codec/transfer_limits.h"
#include "views/common/local_store.h"
#include "views/common/store_keys.h"

namespace kb::views {

namespace {

// Nothing for a missing value, one that is not JSON, or one longer than `maxBytes`.
std::optional<json::Value> readJson(LocalStore& store, std::string_view key,
                                    std::size_t maxBytes = std::string::npos) {
    // The default maxBytes of npos never rejects anything, since no string's size exceeds it.
    std::optional<std::string> text = store.get(key);
    if (!text || text->size() > maxBytes) return std::nullopt;
    auto parsed = json::parse(*text);
    if (!parsed) return std::nullopt;
    return std::move(parsed).value();
}

}  // namespace

std::vector<UploadEntry> readHistory(LocalStore& store) {
    // Twenty entries never come near the limit; a longer text is not a list this program
    // wrote, and reading it would hold up every start.
    std::optional<json::Value> value = readJson(store, keys::kHistory, limits::kHistoryAnswerBytes);
    // A stored value that parses but is not an array reads as an empty history, the same as a
    // missing key.
    if (!value || !value->isArray()) return {};
    return uploadEntriesOf(value->asArray());
}

Status writeHistory(LocalStore& store, const std::vector<UploadEntry>& history) {
    return store.set(keys::kHistory, json::write(json::Value(sourcesOf(history))));
}

std::vector<std::string> readHiddenHistoryIds(LocalStore& store) {
    // No byte limit is given here, so only the history read is capped in length.
    std::optional<json::Value> value = readJson(store, keys::kHiddenHistoryIds);
    if (!value || !value->isArray()) return {};
    std::vector<std::string> ids;
    for (const json::Value& item : value->asArray()) {
        // Each id is checked against those already kept, so ["a", 5, "b", "a"] reads as ["a", "b"]
        // with first positions kept.
        if (item.isString() && std::find(ids.begin(), ids.end(), item.asString()) == ids.end())
            ids.push_back(item.asString());
    }
    return ids;
}

Status writeHiddenHistoryIds(LocalStore& store, const std::vector<std::string>& ids) {
    // Each id becomes one JSON string in the given order; the writer does not remove duplicates
    // itself.
    json::Value::Array array(ids.begin(), ids.end());
    return store.set(keys::kHiddenHistoryIds, json::write(json::Value(std::move(array))));
}

std::uint64_t readFileSequence(LocalStore& store) {
    std::optional<std::string> text = store.get(keys::kFileSequence);
    if (!text || text->empty()) return 0;
    std::uint64_t last = 0;
    const char* end = text->data() + text->size();
    // from_chars takes only plain digits and must consume the whole text: "42" reads as 42, while
    // "42x", " 42", "-1" or a number past the uint64 maximum all read as 0, the same as when none
    // has been used.
    auto [stop, error] = std::from_chars(text->data(), end, last);
    if (error != std::errc() || stop != end) return 0;
    return last;
}

Status writeFileSequence(LocalStore& store, std::uint64_t last) {
    return store.set(keys::kFileSequence, std::to_string(last));
}

LaunchAtLoginPreference readLaunchAtLoginPreference(LocalStore& store) {
    std::optional<std::string> text = store.get(keys::kLaunchAtLoginPreference);
    // A missing key is nullopt, which equals neither text, so it falls through to NotChosen like
    // any unknown text.
    if (text == "enabled") return LaunchAtLoginPreference::Enabled;
    if (text == "disabled") return LaunchAtLoginPreference::Disabled;
    return LaunchAtLoginPreference::NotChosen;
}

// The initialised flag is written before the choice, and both results are discarded, so a failed
// save is never reported to the caller.
void writeLaunchAtLoginPreference(LocalStore& store, bool enabled) {
    (void)store.set(keys::kLaunchAtLoginInitialized, "true");
    (void)store.set(keys::kLaunchAtLoginPreference, enabled ? "enabled" : "disabled");
}

std::optional<UploadNotification> readPendingNotification(LocalStore& store) {
    std::optional<json::Value> value = readJson(store, keys::kPendingUploadNotification);
    if (!value) return std::nullopt;
    return uploadNotificationFromJson(*value);
}

Status writePendingNotification(LocalStore& store, const UploadNotification& notification) {
    return store.set(keys::kPendingUploadNotification, json::write(toJson(notification)));
}

Status removePendingNotification(LocalStore& store) {
    // Removing an absent key succeeds, since the store's delete of no rows still counts as done.
    return store.remove(keys::kPendingUploadNotification);
}

}  // namespace kb::views
