/*
 * Converts UploadNotification records to and from the JSON objects kept under the
 * pending-notification key.
 */
#include "views/common/upload_notification.h"

namespace kb::views {

namespace {
json::Value optionalText(const std::optional<std::string>& text) {
    // An absent value is written as null.
    return text ? json::Value(*text) : json::Value();
}
}  // namespace

json::Value toJson(const UploadNotification& n) {
    json::Value::Object members;
    // Members are pushed in wire order.
    members.push_back({"title", n.title});
    members.push_back({"fileSize", n.fileSize});
    members.push_back({"createdAt", n.createdAt});
    members.push_back({"shareUrl", optionalText(n.shareUrl)});
    members.push_back({"fallbackId", n.fallbackId});
    members.push_back({"previewDataUrl", optionalText(n.previewDataUrl)});
    return json::Value(std::move(members));
}

std::optional<UploadNotification> uploadNotificationFromJson(const json::Value& value) {
    if (!value.isObject()) return std::nullopt;
    const json::Value& title = value["title"];
    const json::Value& fileSize = value["fileSize"];
    const json::Value& createdAt = value["createdAt"];
    // Read with find because shareUrl must be present, either as text or as null. The preview, by
    // contrast, passes the check below when it is absent.
    const json::Value* shareUrl = value.find("shareUrl");
    const json::Value& fallbackId = value["fallbackId"];
    const json::Value& preview = value["previewDataUrl"];
    // Any member with the wrong type rejects the whole record, so a record is either read
    // completely or dropped.
    if (!title.isString() || !fileSize.isNumber() || !createdAt.isString() || !shareUrl ||
        !(shareUrl->isString() || shareUrl->isNull()) || !fallbackId.isString() ||
        !(preview.isString() || preview.isNull()))
        return std::nullopt;
    UploadNotification n;
    n.title = title.asString();
    n.fileSize = fileSize.asNumber();
    n.createdAt = createdAt.asString();
    if (shareUrl->isString()) n.shareUrl = shareUrl->asString();
    n.fallbackId = fallbackId.asString();
    if (preview.isString()) n.previewDataUrl = preview.asString();
    return n;
}

}  // namespace kb::views
