/*
 * Operations on the upload history that return a new list and leave the caller's list untouched.
 * insertHistoryEntry moves an entry to the front and trims the list to kHistoryLimit.
 * withoutHidden and withoutEntry filter out entries by id. shownEntries keeps list order and
 * returns the first kShownLimit entries that match a search.
 */
#include "views/common/cloud/history_rules.h"

#include <algorithm>

namespace kb::views::cloud {

UploadEntries insertHistoryEntry(UploadEntries history, UploadEntry entry) {
    // Every entry with the same id is removed before the insert, so an entry that is sent again
    // moves to the front instead of appearing twice.
    std::erase_if(history, [&entry](const UploadEntry& e) { return e.id == entry.id; });
    history.insert(history.begin(), std::move(entry));
    if (history.size() > kHistoryLimit) history.resize(kHistoryLimit);
    return history;
}

UploadEntries withoutHidden(const UploadEntries& history,
                            const std::set<std::string, std::less<>>& hidden) {
    UploadEntries kept;
    for (const UploadEntry& entry : history)
        if (!hidden.contains(entry.id)) kept.push_back(entry);
    return kept;
}

UploadEntries withoutEntry(const UploadEntries& history, std::string_view id) {
    UploadEntries kept;
    for (const UploadEntry& entry : history)
        if (entry.id != id) kept.push_back(entry);
    return kept;
}

UploadEntries shownEntries(const UploadEntries& history, std::string_view searchText,
                           const DateText& dateText) {
    const QString query =
        QString::fromUtf8(searchText.data(), qsizetype(searchText.size())).trimmed().toLower();
    auto contains = [&query](const QString& text) {
        return !text.isEmpty() && text.toLower().contains(query);
    };
    UploadEntries shown;
    for (const UploadEntry& entry : history) {
        // The list stops at four matches, and any later entries are never passed to dateText.
        if (shown.size() == kShownLimit) break;
        const bool matches =
            query.isEmpty() || contains(QString::fromStdString(entry.title)) ||
            contains(QString::fromStdString(entry.shareUrl.value_or(std::string()))) ||
            contains(dateText(entry.createdAt));
        if (matches) shown.push_back(entry);
    }
    return shown;
}

}  // namespace kb::views::cloud
