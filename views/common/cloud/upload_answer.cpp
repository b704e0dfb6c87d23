/*
 * Reads the service's JSON answer to an upload into an UploadAnswer and turns it into a history
 * entry. Any shape error fails with one shared message.
 */
#include "views/common/cloud/upload_answer.h"

namespace kb::views::cloud {

namespace {
constexpr const char* kUnreadable = "The service's upload answer could not be read";

// A member that may be absent; present, it must be text.
bool readText(const json::Value& object, const char* name, std::string& out) {
    const json::Value* value = object.find(name);
    // An absent or null member leaves out untouched and still succeeds. Only a present non-string
    // fails.
    if (!value || value->isNull()) return true;
    if (!value->isString()) return false;
    out = value->asString();
    return true;
}
}  // namespace

Result<UploadAnswer> parseUploadAnswer(std::string_view body) {
    Result<json::Value> parsed = json::parse(body);
    // The body must be a JSON object whose "screenshot" member is also an object.
    if (!parsed || !parsed->isObject()) return fail(kUnreadable);
    const json::Value* shot = parsed->find("screenshot");
    if (!shot || !shot->isObject()) return fail(kUnreadable);
    UploadAnswer answer;
    const json::Value* id = shot->find("id");
    // Without an id the upload cannot be named, listed or deleted.
    if (!id || !id->isString() || id->asString().empty()) return fail(kUnreadable);
    answer.id = id->asString();
    if (!readText(*shot, "title", answer.title) || !readText(*shot, "filename", answer.filename) ||
        !readText(*shot, "createdAt", answer.createdAt))
        return fail(kUnreadable);
    // fileSize is optional. When present and not null, it must be a number, or parsing fails.
    if (const json::Value* size = shot->find("fileSize"); size && !size->isNull()) {
        if (!size->isNumber()) return fail(kUnreadable);
        answer.fileSize = size->asNumber();
    }
    // shareLink is optional. When present and not null, it must be an object with a string url.
    if (const json::Value* link = parsed->find("shareLink"); link && !link->isNull()) {
        const json::Value* url = link->find("url");
        if (!link->isObject() || !url || !url->isString()) return fail(kUnreadable);
        answer.shareUrl = url->asString();
    }
    return answer;
}

// The entry goes through uploadEntryOf, like any stored entry. shownTitle puts the filename in
// place of an empty title.
UploadEntry historyEntryOf(const UploadAnswer& answer) {
    return *uploadEntryOf(json::Value::object({
        {"id", answer.id},
        {"title", answer.shownTitle()},
        {"fileSize", answer.fileSize},
        {"createdAt", answer.createdAt},
        {"shareUrl", answer.shareUrl ? json::Value(*answer.shareUrl) : json::Value()},
    }));
}

}  // namespace kb::views::cloud
