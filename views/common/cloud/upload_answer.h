#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "codec/result.h"
#include "views/common/upload_entry.h"

namespace kb::views::cloud {

// The service's answer to an upload.
struct UploadAnswer {
    std::string id;
    std::string title;
    std::string filename;
    double fileSize = 0;
    std::string createdAt;
    std::optional<std::string> shareUrl;  // none when shareLink is absent or null

    // The service's title, or the file name when the title is empty.
    const std::string& shownTitle() const { return title.empty() ? filename : title; }
};

// Fails with a message when the body is not the answer's JSON.
Result<UploadAnswer> parseUploadAnswer(std::string_view body);

// The history entry an upload adds: id, title as shown, size, time and share link.
UploadEntry historyEntryOf(const UploadAnswer& answer);

}  // namespace kb::views::cloud
