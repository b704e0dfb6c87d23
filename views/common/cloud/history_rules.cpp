#include "views/common/cloud/history_rules.h"

#include <algorithm>

namespace kb::views::cloud {

std::string historyId(const json::Value& entry) {
    const json::Value* id = entry.find("id");
    return id && id->isString() ? id->asString() : std::string();
}

json::Value::Array insertHistoryEntry(json::Value::Array history, json::Value entry) {
    const std::string id = historyId(entry);
    std::erase_if(history, [&id](const json::Value& e) { return historyId(e) == id; });
    history.insert(history.begin(), std::move(entry));
    if (history.size() > kHistoryLimit) history.resize(kHistoryLimit);
    return history;
}

json::Value::Array withoutHidden(const json::Value::Array& history,
                                 const std::set<std::string, std::less<>>& hidden) {
    json::Value::Array kept;
    for (const json::Value& entry : history)
        if (!hidden.contains(historyId(entry))) kept.push_back(entry);
    return kept;
}

json::Value::Array withoutEntry(const json::Value::Array& history, std::string_view id) {
    json::Value::Array kept;
    for (const json::Value& entry : history)
        if (historyId(entry) != id) kept.push_back(entry);
    return kept;
}

json::Value::Array shownEntries(const json::Value::Array& history, std::string_view searchText,
                                const DateText& dateText) {
    const QString query =
        QString::fromUtf8(searchText.data(), qsizetype(searchText.size())).trimmed().toLower();
    auto contains = [&query](const QString& text) {
        return !text.isEmpty() && text.toLower().contains(query);
    };
    auto textOf = [](const json::Value& entry, const char* member) {
        const json::Value* value = entry.find(member);
        return value && value->isString() ? QString::fromStdString(value->asString()) : QString();
    };
    json::Value::Array shown;
    for (const json::Value& entry : history) {
        if (shown.size() == kShownLimit) break;
        const bool matches = query.isEmpty() || contains(textOf(entry, "title")) ||
                             contains(textOf(entry, "shareUrl")) ||
                             contains(dateText(textOf(entry, "createdAt").toStdString()));
        if (matches) shown.push_back(entry);
    }
    return shown;
}

}  // namespace kb::views::cloud
