#pragma once

#include <QString>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "views/common/upload_entry.h"

namespace kb::views::cloud {

inline constexpr std::size_t kShownLimit = 4;

using UploadEntries = std::vector<UploadEntry>;

// The entry goes first, an older entry with its id goes, and the list keeps 20.
UploadEntries insertHistoryEntry(UploadEntries history, UploadEntry entry);

// The service's list without the entries the user hid.
UploadEntries withoutHidden(const UploadEntries& history,
                            const std::set<std::string, std::less<>>& hidden);

// The list without the entry of that id.
UploadEntries withoutEntry(const UploadEntries& history, std::string_view id);

// How the face writes an entry's creation time; the search looks in the same text.
using DateText = std::function<QString(std::string_view isoDateTime)>;

// The first four entries whose title, share link or shown creation time contains the
// trimmed, lower-cased search text; all entries match an empty search.
UploadEntries shownEntries(const UploadEntries& history, std::string_view searchText,
                           const DateText& dateText);

}  // namespace kb::views::cloud
