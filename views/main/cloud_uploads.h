/*
 * Adapts the cloud client to the RecentUploads interface that the Overview reads. Every query and
 * action forwards to the client unchanged, and the client's history, thumbnail and busy signals
 * are relayed as the single changed signal. It keeps only a reference, so the client must outlive
 * it.
 */
#pragma once

#include "views/common/cloud/cloud_client.h"
#include "views/main/recent_uploads.h"

namespace kb::views::main {

// The Overview's history as the cloud client keeps it: the service's list, its
// thumbnails and deletion on the server.
class CloudUploads : public RecentUploads {
  public:
    CloudUploads(cloud::CloudClient& client, QObject* parent)
        : RecentUploads(parent), client_(client) {
        // Three different client signals collapse into one changed, so listeners cannot tell
        // whether the list, a thumbnail or the busy flag moved and must reread all of them.
        connect(&client, &cloud::CloudClient::historyChanged, this, &RecentUploads::changed);
        connect(&client, &cloud::CloudClient::thumbnailsChanged, this, &RecentUploads::changed);
        connect(&client, &cloud::CloudClient::busyChanged, this, &RecentUploads::changed);
    }

    const std::vector<UploadEntry>& history() const override { return client_.history(); }
    std::vector<UploadEntry> shownEntries(std::string_view searchText) const override {
        return client_.shownEntries(searchText);
    }
    const QImage* thumbnail(const std::string& id) const override { return client_.thumbnail(id); }
    bool busy() const override { return client_.busy(); }

    QCoro::Task<> refresh(Connection connection) override {
        return client_.refresh(std::move(connection));
    }
    QCoro::Task<> deleteFromServer(std::string id) override {
        return client_.deleteFromServer(std::move(id));
    }
    void removeFromDesktopHistory(const std::string& id) override {
        client_.removeFromDesktopHistory(id);
    }

  private:
    cloud::CloudClient& client_;
};

}  // namespace kb::views::main
