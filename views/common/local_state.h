#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/json.h"
#include "codec/result.h"
#include "views/common/upload_entry.h"
#include "views/common/upload_notification.h"

namespace kb::views {

class LocalStore;

// Readers and writers of the structured local-store values. A reader takes a value that
// is not valid JSON, or not of its shape, as the default and leaves the stored text
// alone until the next write.

// The upload history, newest first; entries that are not objects are skipped, and at
// most the history limit of them is read.
std::vector<UploadEntry> readHistory(LocalStore& store);
Status writeHistory(LocalStore& store, const std::vector<UploadEntry>& history);

// History ids the user hid, each once, in the order stored; non-strings are dropped.
std::vector<std::string> readHiddenHistoryIds(LocalStore& store);
Status writeHiddenHistoryIds(LocalStore& store, const std::vector<std::string>& ids);

// The last number used in a file name; 0 when none was used yet.
std::uint64_t readFileSequence(LocalStore& store);
Status writeFileSequence(LocalStore& store, std::uint64_t last);

enum class LaunchAtLoginPreference { NotChosen, Enabled, Disabled };
// Anything but "enabled" or "disabled" counts as no choice made.
LaunchAtLoginPreference readLaunchAtLoginPreference(LocalStore& store);
// Writes the preference and marks it initialised.
void writeLaunchAtLoginPreference(LocalStore& store, bool enabled);

std::optional<UploadNotification> readPendingNotification(LocalStore& store);
Status writePendingNotification(LocalStore& store, const UploadNotification& notification);
Status removePendingNotification(LocalStore& store);

}  // namespace kb::views
