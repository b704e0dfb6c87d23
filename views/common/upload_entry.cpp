/*
 * Reads upload history entries from JSON objects, keeping typed copies of the members the program
 * uses alongside the whole object, and gives the objects back for storage.
 */
#include "views/common/upload_entry.h"

namespace kb::views {

namespace {

std::string textMember(const json::Value& object, const char* name) {
    const json::Value* value = object.find(name);
    // A missing or non-text member reads as an empty string.
    return value && value->isString() ? value->asString() : std::string();
}

}  // namespace

std::optional<UploadEntry> uploadEntryOf(json::Value object) {
    if (!object.isObject()) return std::nullopt;
    UploadEntry entry;
    entry.id = textMember(object, "id");
    entry.title = textMember(object, "title");
    entry.createdAt = textMember(object, "createdAt");
    // fileSize is set only when the member is a number, and stays empty otherwise.
    if (const json::Value* size = object.find("fileSize"); size && size->isNumber())
        entry.fileSize = size->asNumber();
    if (const json::Value* link = object.find("shareUrl"); link && link->isString())
        entry.shareUrl = link->asString();
    // The object is moved in only after every member has been read from it.
    entry.source = std::move(object);
    return entry;
}

std::vector<UploadEntry> uploadEntriesOf(const json::Value::Array& list) {
    std::vector<UploadEntry> entries;
    for (const json::Value& item : list) {
        // The limit counts kept entries, not items read, so skipped non-objects do not use it up:
        // 25 items with 3 non-objects among the first 23 still yield 20.
        if (entries.size() == kHistoryLimit) break;
        if (std::optional<UploadEntry> entry = uploadEntryOf(item)) entries.push_back(*entry);
    }
    return entries;
}

json::Value::Array sourcesOf(const std::vector<UploadEntry>& entries) {
    json::Value::Array list;
    list.reserve(entries.size());
    for (const UploadEntry& entry : entries) list.push_back(entry.source);
    return list;
}

}  // namespace kb::views
