/*
 * Talks to the service's screenshot API for one view: uploading a file as a multipart form,
 * keeping the list of recent uploads in memory and in the session store, deleting or hiding
 * entries, and fetching thumbnails a few at a time. Network work runs as coroutines on the
 * interface thread. After each co_await, a QPointer and the closing flag are checked before any
 * member is touched. history_ changes only through setHistory, which bumps a generation counter
 * that lets refresh drop overtaken answers, and then asks for missing thumbnails.
 */
#include "views/common/cloud/cloud_client.h"

#include <QCoroFuture>
#include <QElapsedTimer>
#include <QPointer>
#include <QPromise>
#include <QRandomGenerator>
#include <QThreadPool>
#include <QUrl>

#include "shell_client/shell_client.h"
#include "views/common/cloud/history_rules.h"
#include "views/common/cloud/notifications.h"
#include "views/common/cloud/time_texts.h"
#include "views/common/cloud/upload_answer.h"
#include "views/common/cloud/upload_preview.h"
#include "views/common/cover_image.h"
#include "views/common/local_state.h"
#include "views/common/shown_text.h"
#include "views/common/view_session.h"

namespace kb::views::cloud {

namespace {

constexpr const char* kUploadPath = "/api/screenshots/upload-and-share";
constexpr const char* kHistoryPath = "/api/screenshots/desktop-history";

// Ids come from the service: encoded, so that no id can reach another path.
std::string entryPath(std::string_view id) {
    // Percent-encoding also encodes '/', so an id such as "a/b" stays one path segment.
    const QByteArray encoded =
        QUrl::toPercentEncoding(QString::fromUtf8(id.data(), qsizetype(id.size())));
    return std::string(kHistoryPath) + "/" + encoded.toStdString();
}

std::chrono::microseconds elapsed(const QElapsedTimer& timer) {
    return std::chrono::microseconds(timer.nsecsElapsed() / 1000);
}

struct FormBody {
    QByteArray bytes;
    QByteArray contentType;
};

// The form as multipart/form-data, whole, so that it can be sent exactly once.
FormBody makeForm(const UploadForm& form) {
    // A random 64-bit value in hex makes each request's boundary different.
    const QByteArray boundary =
        "kestrelbay-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    // Quotes and line breaks would end a header early; the texts are ours, but stay safe.
    const auto headerText = [](const std::string& text) {
        QByteArray out = QByteArray::fromStdString(text);
        out.replace('"', "").replace('\r', "").replace('\n', "");
        return out;
    };
    FormBody body;
    body.contentType = "multipart/form-data; boundary=" + boundary;
    body.bytes.reserve(form.bytes.size() + 512);
    body.bytes += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\n";
    body.bytes += QByteArray::fromStdString(form.title);
    body.bytes += "\r\n--" + boundary + "\r\nContent-Type: " + headerText(form.contentType) +
                  "\r\nContent-Disposition: form-data; name=\"screenshot\"; filename=\"" +
                  headerText(form.fileName) + "\"\r\n\r\n";
    body.bytes += form.bytes;
    body.bytes += "\r\n--" + boundary + "--\r\n";
    return body;
}

// The thumbnail decoded off the interface thread, just large enough to cover its box
// on a screen of twice the pixel density.
QCoro::Task<QImage> decodeThumbnail(QByteArray bytes) {
    // The promise is shared so that the pool task can finish it while this coroutine still awaits
    // its future.
    auto promise = std::make_shared<QPromise<QImage>>();
    QFuture<QImage> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, bytes = std::move(bytes)] {
        promise->addResult(decodeImage(bytes, QSize(2 * kThumbnailWidth, 2 * kThumbnailHeight)));
        promise->finish();
    });
    co_await future;
    co_return future.result();
}

// A message that shows as nothing (blanks, line breaks) counts as none.
std::string messageOr(std::string message, std::string_view fallback) {
    return shownText(message).empty() ? std::string(fallback) : message;
}

}  // namespace

CloudClient::CloudClient(ViewSession& session, NotificationCenter& notifications, QObject* parent)
    : QObject(parent), session_(session), notifications_(notifications) {}

CloudClient::~CloudClient() {
    // Set before cancelling, so coroutines resumed by the cancelled requests see alive() false and
    // return without touching the client.
    closing_ = true;
    http_.cancelAll();
}

void CloudClient::setStatus(std::string_view text) {
    if (statusSink_)
        statusSink_(std::string(text));
    else
        session_.state().setStatus(std::string(text));
}

void CloudClient::setBusy(bool busy) {
    // Emits busyChanged only when the value actually flips.
    if (busy_ == busy) return;
    busy_ = busy;
    emit busyChanged(busy);
}

void CloudClient::setHistory(std::vector<UploadEntry> history) {
    // Bumped first, so any refresh already in flight drops its answer.
    ++historyGeneration_;
    history_ = std::move(history);
    emit historyChanged();
    // Not awaited: the thumbnail requests go on by themselves from here.
    requestThumbnails();
}

void CloudClient::loadStored() {
    setHistory(readHistory(session_.store()));
}

QCoro::Task<> CloudClient::refresh(Connection connection) {
    // Without a token nothing is asked, and the list stays as it is.
    if (!connection.hasToken()) co_return;
    QPointer self(this);
    // Remembered so that the answer is dropped if setHistory or another refresh bumps the counter
    // before it arrives.
    const std::uint64_t started = ++historyGeneration_;
    const HttpAnswer answer = co_await http_.get(
        connection, std::string(kHistoryPath) + "?limit=" + std::to_string(kHistoryLimit),
        AnswerKind::History);
    if (!alive(self) || !answer.ok()) co_return;
    // A list asked for before a later refresh or a change made here is out of date: an
    // earlier answer arriving last must not bring back what was since added or removed.
    if (historyGeneration_ != started) co_return;
    Result<json::Value> parsed = json::parse(answer.body.toStdString());
    // An answer that is not an object with a history array leaves the list unchanged.
    if (!parsed || !parsed->isObject()) co_return;
    const json::Value* list = parsed->find("history");
    if (!list || !list->isArray()) co_return;

    // Entries hidden locally by removeFromDesktopHistory are filtered out of every server list.
    const std::vector<std::string> hiddenIds = readHiddenHistoryIds(session_.store());
    const std::set<std::string, std::less<>> hidden(hiddenIds.begin(), hiddenIds.end());
    // The first twenty, as asked for, whatever else came.
    std::vector<UploadEntry> kept = withoutHidden(uploadEntriesOf(list->asArray()), hidden);
    (void)writeHistory(session_.store(), kept);
    setHistory(std::move(kept));
}

QCoro::Task<bool> CloudClient::upload(UploadForm form, Completion completion) {
    QPointer self(this);
    const Connection connection = co_await session_.requestConnection();
    if (!alive(self)) co_return false;
    // No token: the user is told, and nothing is sent.
    if (!connection.hasToken()) {
        setStatus(status::kNoToken);
        co_return false;
    }
    setBusy(true);
    // Cleared for each upload, so lastUploadTiming reports only this one.
    timing_ = {};
    const bool done = co_await runUpload(connection, std::move(form), std::move(completion));
    // Busy is cleared only while the client is still alive; a destroyed one has nothing to signal.
    if (alive(self)) setBusy(false);
    co_return done;
}

QCoro::Task<bool> CloudClient::runUpload(Connection connection, UploadForm form,
                                         Completion completion) {
    QPointer self(this);

    QElapsedTimer clock;
    clock.start();
    FormBody body = makeForm(form);
    const HttpAnswer answer = co_await http_.post(connection, kUploadPath, std::move(body.bytes),
                                                  std::move(body.contentType), AnswerKind::Upload);
    // The request time covers building the form as well as the network round trip.
    if (!alive(self)) co_return false;
    timing_.request = elapsed(clock);
    if (!answer.ok()) {
        setStatus(messageOr(answer.failureMessage(), status::kUploadFailed));
        co_return false;
    }
    // A body that does not parse gives its error as the status, or the generic failure text when
    // that error shows as nothing.
    Result<UploadAnswer> read = parseUploadAnswer(answer.body.toStdString());
    if (!read) {
        setStatus(messageOr(read.error(), status::kUploadFailed));
        co_return false;
    }
    const UploadAnswer& uploaded = *read;

    clock.restart();
    std::optional<std::string> preview =
        co_await makeUploadPreviewAsync(form.bytes, form.contentType);
    if (!alive(self)) co_return false;
    timing_.preview = elapsed(clock);

    UploadNotification notification;
    notification.title = uploaded.shownTitle();
    notification.fileSize = uploaded.fileSize;
    notification.createdAt = uploaded.createdAt;
    notification.shareUrl = uploaded.shareUrl;
    notification.fallbackId = uploaded.id;
    notification.previewDataUrl = std::move(preview);

    // The new entry goes into the local list and store at once; the refresh below then replaces
    // the list with the server's, unless the list changes again first.
    std::vector<UploadEntry> inserted = insertHistoryEntry(history_, historyEntryOf(uploaded));
    (void)writeHistory(session_.store(), inserted);
    setHistory(std::move(inserted));

    refresh(connection);  // not awaited

    clock.restart();
    co_await notifications_.deliver(notification);
    if (!alive(self)) co_return false;
    timing_.deliver = elapsed(clock);

    json::Value metadata = json::Value::object(
        {{"hasShareUrl", uploaded.shareUrl.has_value()}, {"fileSize", uploaded.fileSize}});
    // Not awaited; its result does not affect the upload.
    session_.analytics().sendDesktopEvent("upload_success", connection, std::move(metadata));

    if (uploaded.shareUrl) {
        clock.restart();
        // A failed copy is not reported; the link is in the notification too.
        (void)co_await session_.shell().copyTextToClipboard(*uploaded.shareUrl);
        if (!alive(self)) co_return false;
        timing_.clipboard = elapsed(clock);
        setStatus(status::kUploadedAndCopied);
    } else {
        setStatus(status::kUploaded);
    }
    // The completion runs last and only on this successful path; every failure above returns false
    // before reaching it.
    if (completion) co_await completion();
    co_return true;
}

QCoro::Task<> CloudClient::deleteFromServer(std::string id) {
    QPointer self(this);
    const Connection connection = co_await session_.requestConnection();
    if (!alive(self)) co_return;
    if (!connection.hasToken()) {
        setStatus(status::kNoToken);
        co_return;
    }
    setBusy(true);
    const HttpAnswer answer = co_await http_.deleteResource(connection, entryPath(id));
    if (!alive(self)) co_return;
    // On failure the list, the thumbnail cache and the store are kept unchanged.
    if (answer.ok()) {
        std::vector<UploadEntry> kept = withoutEntry(history_, id);
        (void)writeHistory(session_.store(), kept);
        // The cache changes before the list, so the list's change asks for no thumbnail
        // of the deleted entry.
        if (thumbnails_.erase(id) > 0) emit thumbnailsChanged();
        setHistory(std::move(kept));
        setStatus(status::kDeleted);
    } else {
        setStatus(messageOr(answer.failureMessage(), status::kDeleteFailed));
    }
    setBusy(false);
}

void CloudClient::removeFromDesktopHistory(const std::string& id) {
    // Local only: the id joins the hidden list once, so later refreshes keep leaving it out, and
    // no request reaches the service.
    std::vector<std::string> hidden = readHiddenHistoryIds(session_.store());
    if (std::find(hidden.begin(), hidden.end(), id) == hidden.end()) hidden.push_back(id);
    (void)writeHiddenHistoryIds(session_.store(), hidden);
    std::vector<UploadEntry> kept = withoutEntry(history_, id);
    (void)writeHistory(session_.store(), kept);
    setHistory(std::move(kept));
    setStatus(status::kRemoved);
}

std::vector<UploadEntry> CloudClient::shownEntries(std::string_view searchText) const {
    // The search rule is given localDateTimeText to turn each entry's time into text.
    return cloud::shownEntries(history_, searchText,
                               [](std::string_view at) { return localDateTimeText(at); });
}

const QImage* CloudClient::thumbnail(const std::string& id) const {
    // The pointer points into the map and stays valid until that id is erased, as deleteFromServer
    // does.
    auto it = thumbnails_.find(id);
    return it == thumbnails_.end() ? nullptr : &it->second;
}

QCoro::Task<> CloudClient::requestThumbnails() {
    const auto now = std::chrono::steady_clock::now();
    std::vector<std::string> next;
    for (const UploadEntry& entry : history_) {
        // Fills only the free slots: with two fetches running, at most one more id is picked.
        if (fetching_.size() + next.size() >= kThumbnailsAtOnce) break;
        const std::string& id = entry.id;
        // Entries without an id, already cached or already in flight are passed over.
        if (id.empty() || thumbnails_.contains(id) || fetching_.contains(id)) continue;
        // A failure less than kThumbnailRetryPause ago, measured on the steady clock, skips the
        // entry this round.
        if (auto failed = failedAt_.find(id);
            failed != failedAt_.end() && now - failed->second < kThumbnailRetryPause)
            continue;
        next.push_back(id);
    }
    if (next.empty()) co_return;
    // Marked before the connection is read, so a change meanwhile asks for none twice.
    for (const std::string& id : next) fetching_.insert(id);
    QPointer self(this);
    const Connection connection = co_await session_.requestConnection();
    if (!alive(self)) co_return;
    for (const std::string& id : next) {
        // Each fetch starts without being awaited, so up to three run side by side.
        if (connection.hasToken())
            fetchThumbnail(connection, id);
        else
            fetching_.erase(id);
    }
}

QCoro::Task<> CloudClient::fetchThumbnail(Connection connection, std::string id) {
    QPointer self(this);
    const HttpAnswer answer =
        co_await http_.get(connection, entryPath(id) + "/thumbnail", AnswerKind::Thumbnail);
    if (!alive(self)) co_return;
    QImage image;
    // A failed request leaves the image null and counts as a failure, as do bytes that do not
    // decode.
    if (answer.ok()) {
        image = co_await decodeThumbnail(answer.body);
        if (!alive(self)) co_return;
    }
    // Unmarked before the next round, so this slot is free again.
    fetching_.erase(id);
    if (image.isNull()) {
        failedAt_[id] = std::chrono::steady_clock::now();
    } else {
        failedAt_.erase(id);
        thumbnails_[id] = std::move(image);
        emit thumbnailsChanged();
    }
    // Starts the next waiting thumbnails now that a slot is free.
    requestThumbnails();
}

}  // namespace kb::views::cloud
