/*
 * Serves the recent-upload list from the session's local store. reload reads the stored history
 * and emits changed; it runs at construction and after every loadFinished of the session. refresh
 * goes through the session's history, then rereads the store. Hiding an entry records its id in
 * the hidden list and rewrites the stored history.
 */
#include "views/main/stored_uploads.h"

#include <QPointer>
#include <algorithm>

#include "views/common/cloud/cloud_client.h"
#include "views/common/cloud/history_rules.h"
#include "views/common/cloud/time_texts.h"
#include "views/common/local_state.h"
#include "views/common/view_session.h"

namespace kb::views::main {

StoredUploads::StoredUploads(ViewSession& session, QObject* parent)
    : RecentUploads(parent), session_(session) {
    reload();
    connect(&session_, &ViewSession::loadFinished, this, &StoredUploads::reload);
}

void StoredUploads::reload() {
    history_ = readHistory(session_.store());
    emit changed();
}

std::vector<UploadEntry> StoredUploads::shownEntries(std::string_view searchText) const {
    return cloud::shownEntries(history_, searchText,
                               [](std::string_view at) { return cloud::localDateTimeText(at); });
}

QCoro::Task<> StoredUploads::refresh(Connection connection) {
    // The object can be destroyed while the refresh is awaited, so the store is reread only if the
    // guard still points at it.
    QPointer self(this);
    co_await session_.history().refresh(std::move(connection));
    if (self) reload();
}

// Only sets the delete-failed status; nothing is sent to the server.
QCoro::Task<> StoredUploads::deleteFromServer(std::string) {
    session_.state().setStatus(std::string(cloud::status::kDeleteFailed));
    co_return;
}

void StoredUploads::removeFromDesktopHistory(const std::string& id) {
    std::vector<std::string> hidden = readHiddenHistoryIds(session_.store());
    // The id is appended only when absent, so hiding the same entry twice leaves one copy.
    if (std::find(hidden.begin(), hidden.end(), id) == hidden.end()) hidden.push_back(id);
    (void)writeHiddenHistoryIds(session_.store(), hidden);
    history_ = cloud::withoutEntry(history_, id);
    (void)writeHistory(session_.store(), history_);
    session_.state().setStatus(std::string(cloud::status::kRemoved));
    emit changed();
}

}  // namespace kb::views::main
