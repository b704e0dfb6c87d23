#pragma once

#include <optional>
#include <string>

#include "codec/json.h"

namespace kb::views {

// What the views show after an upload; kept under the pending-notification key until
// it is dismissed or times out.
struct UploadNotification {
    std::string title;
    double fileSize = 0;
    std::string createdAt;
    std::optional<std::string> shareUrl;
    std::string fallbackId;
    std::optional<std::string> previewDataUrl;

    // Two records with the same key are the same notification.
    std::string identityKey() const { return createdAt + ":" + copyValue(); }
    // What the card's copy button puts on the clipboard.
    const std::string& copyValue() const { return shareUrl ? *shareUrl : fallbackId; }

    bool operator==(const UploadNotification&) const = default;
};

// Members in their wire order; a missing preview is written as null.
json::Value toJson(const UploadNotification& notification);
// nullopt unless every member has its type (the preview may be absent or null).
std::optional<UploadNotification> uploadNotificationFromJson(const json::Value& value);

}  // namespace kb::views
