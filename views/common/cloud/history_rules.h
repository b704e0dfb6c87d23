#pragma once

#include <QString>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "codec/json.h"

namespace kb::views::cloud {

inline constexpr std::size_t kHistoryLimit = 20;
inline constexpr std::size_t kShownLimit = 4;

// The entry's id; empty when it has none that is text.
std::string historyId(const json::Value& entry);

// The entry goes first, an older entry with its id goes, and the list keeps 20.
json::Value::Array insertHistoryEntry(json::Value::Array history, json::Value entry);

// The service's list without the entries the user hid.
json::Value::Array withoutHidden(const json::Value::Array& history,
                                 const std::set<std::string, std::less<>>& hidden);

// The list without the entry of that id.
json::Value::Array withoutEntry(const json::Value::Array& history, std::string_view id);

// How the face writes an entry's creation time; the search looks in the same text.
using DateText = std::function<QString(std::string_view isoDateTime)>;

// The first four entries whose title, share link or shown creation time contains the
// trimmed, lower-cased search text; all entries match an empty search.
json::Value::Array shownEntries(const json::Value::Array& history, std::string_view searchText,
                                const DateText& dateText);

}  // namespace kb::views::cloud
