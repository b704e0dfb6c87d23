#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "views/common/cloud/cloud_http.h"
#include "views/common/cloud_seams.h"
#include "views/common/upload_entry.h"

namespace kb::views {

class ViewSession;

namespace cloud {

class NotificationCenter;

// The upload form: a title and one file.
struct UploadForm {
    std::string title;
    std::string fileName;
    std::string contentType;
    QByteArray bytes;
};

// Where the time of the last upload went, for measuring.
struct UploadTiming {
    std::chrono::microseconds request{0};
    std::chrono::microseconds preview{0};
    std::chrono::microseconds deliver{0};
    std::chrono::microseconds clipboard{0};
};

// Status texts of the upload and history operations.
namespace status {
inline constexpr std::string_view kNoToken = "Paste and save a desktop API token first";
inline constexpr std::string_view kUploadedAndCopied = "Uploaded and copied share link";
inline constexpr std::string_view kUploaded = "Uploaded";
inline constexpr std::string_view kUploadFailed = "Upload failed";
inline constexpr std::string_view kDeleted = "Screenshot deleted";
inline constexpr std::string_view kDeleteFailed = "Could not delete screenshot";
inline constexpr std::string_view kRemoved = "Removed from desktop history";
}  // namespace status

// One view's client of the service's screenshot API: upload, the history list with its
// thumbnails, deletion on the server and hiding from the desktop history. Requests run
// side by side on the interface thread without ever blocking it. The service's answers
// are read here once, into typed entries.
class CloudClient : public QObject, public HistorySync {
    Q_OBJECT
  public:
    using Completion = std::function<QCoro::Task<>()>;
    using StatusSink = std::function<void(std::string)>;

    // Thumbnail requests in flight at once; the others wait their turn.
    static constexpr std::size_t kThumbnailsAtOnce = 3;
    // A thumbnail that failed is asked for again at a change of the list only after this.
    static constexpr std::chrono::seconds kThumbnailRetryPause{60};

    CloudClient(ViewSession& session, NotificationCenter& notifications, QObject* parent = nullptr);
    ~CloudClient() override;

    void loadStored() override;
    QCoro::Task<> refresh(Connection connection) override;

    // Answers whether the upload went through; the completion step runs only then.
    QCoro::Task<bool> upload(UploadForm form, Completion completion = {});
    QCoro::Task<> deleteFromServer(std::string id);
    void removeFromDesktopHistory(const std::string& id);

    const std::vector<UploadEntry>& history() const { return history_; }
    // At most four entries, filtered by the search rule.
    std::vector<UploadEntry> shownEntries(std::string_view searchText) const;
    // Null while the entry has no thumbnail.
    const QImage* thumbnail(const std::string& id) const;
    const std::map<std::string, QImage, std::less<>>& thumbnails() const { return thumbnails_; }
    bool busy() const { return busy_; }

    // Where status texts go; the session's status line unless told otherwise.
    void setStatusSink(StatusSink sink) { statusSink_ = std::move(sink); }
    CloudHttp& http() { return http_; }
    const UploadTiming& lastUploadTiming() const { return timing_; }

  signals:
    void historyChanged();
    void thumbnailsChanged();
    void busyChanged(bool busy);

  private:
    // False once the client is gone or going: a resumed sequence then touches nothing.
    static bool alive(const QPointer<CloudClient>& client) { return client && !client->closing_; }
    void setHistory(std::vector<UploadEntry> history);
    void setBusy(bool busy);
    void setStatus(std::string_view text);
    // Asks for the thumbnails of entries that have none, a few at a time, leaving out
    // those being fetched and those that failed a moment ago.
    QCoro::Task<> requestThumbnails();
    QCoro::Task<> fetchThumbnail(Connection connection, std::string id);
    QCoro::Task<bool> runUpload(Connection connection, UploadForm form, Completion completion);

    ViewSession& session_;
    NotificationCenter& notifications_;
    CloudHttp http_;
    std::vector<UploadEntry> history_;
    std::map<std::string, QImage, std::less<>> thumbnails_;
    std::set<std::string, std::less<>> fetching_;
    std::map<std::string, std::chrono::steady_clock::time_point, std::less<>> failedAt_;
    bool busy_ = false;
    StatusSink statusSink_;
    UploadTiming timing_;
    bool closing_ = false;
    // Counts refreshes started and changes of the list, so a refresh that was overtaken
    // is not applied.
    std::uint64_t historyGeneration_ = 0;
};

}  // namespace cloud
}  // namespace kb::views
