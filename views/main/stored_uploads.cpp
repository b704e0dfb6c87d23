#include "views/main/stored_uploads.h"

#include <QPointer>
#include <algorithm>

#include "views/common/local_state.h"
#include "views/common/view_session.h"
#include "views/main/overview_section.h"

namespace kb::views::main {

namespace {

std::string lowerCase(std::string text) {
    return QString::fromStdString(text).toLower().toStdString();
}

std::string textMember(const json::Value& entry, std::string_view name) {
    const json::Value* v = entry.find(name);
    return v && v->isString() ? v->asString() : std::string();
}

}  // namespace

StoredUploads::StoredUploads(ViewSession& session, QObject* parent)
    : RecentUploads(parent), session_(session) {
    reload();
    connect(&session_, &ViewSession::loadFinished, this, &StoredUploads::reload);
}

void StoredUploads::reload() {
    history_ = readHistory(session_.store());
    emit changed();
}

json::Value::Array StoredUploads::shownEntries(std::string_view searchText) const {
    const std::string query = lowerCase(
        QString::fromUtf8(searchText.data(), qsizetype(searchText.size())).trimmed().toStdString());
    json::Value::Array shown;
    for (const json::Value& entry : history_) {
        if (shown.size() == 4) break;
        const std::string fields[] = {
            textMember(entry, "title"), textMember(entry, "shareUrl"),
            historyDateText(textMember(entry, "createdAt")).toStdString()};
        const bool matches =
            query.empty() || std::any_of(std::begin(fields), std::end(fields), [&](const auto& f) {
                return !f.empty() && lowerCase(f).find(query) != std::string::npos;
            });
        if (matches) shown.push_back(entry);
    }
    return shown;
}

QCoro::Task<> StoredUploads::refresh(Connection connection) {
    QPointer self(this);
    co_await session_.history().refresh(std::move(connection));
    if (self) reload();
}

QCoro::Task<> StoredUploads::deleteFromServer(std::string) {
    session_.state().setStatus("Could not delete screenshot");
    co_return;
}

void StoredUploads::removeFromDesktopHistory(const std::string& id) {
    std::vector<std::string> hidden = readHiddenHistoryIds(session_.store());
    if (std::find(hidden.begin(), hidden.end(), id) == hidden.end()) hidden.push_back(id);
    (void)writeHiddenHistoryIds(session_.store(), hidden);
    std::erase_if(history_, [&](const json::Value& e) { return textMember(e, "id") == id; });
    (void)writeHistory(session_.store(), history_);
    session_.state().setStatus("Removed from desktop history");
    emit changed();
}

}  // namespace kb::views::main
