#pragma once

#include "views/main/recent_uploads.h"

namespace kb::views {
class ViewSession;
}

namespace kb::views::main {

// The recent uploads as the local store holds them, for a face without the service's
// client: the list is read from the store, refreshed through the session's history
// seam, and entries can be hidden; without that client nothing is deleted on the
// server and there are no thumbnails.
class StoredUploads final : public RecentUploads {
    Q_OBJECT
  public:
    explicit StoredUploads(ViewSession& session, QObject* parent = nullptr);

    const std::vector<UploadEntry>& history() const override { return history_; }
    std::vector<UploadEntry> shownEntries(std::string_view searchText) const override;
    const QImage* thumbnail(const std::string&) const override { return nullptr; }
    bool busy() const override { return false; }
    QCoro::Task<> refresh(Connection connection) override;
    QCoro::Task<> deleteFromServer(std::string id) override;
    void removeFromDesktopHistory(const std::string& id) override;

  private:
    void reload();
    ViewSession& session_;
    std::vector<UploadEntry> history_;
};

}  // namespace kb::views::main
