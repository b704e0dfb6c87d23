#include "views/common/cloud/cloud_http.h"

#include <QScopeGuard>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include "codec/transfer_limits.h"
#include "codec/web_address.h"

namespace kb::views::cloud {

namespace {

using std::chrono::milliseconds;

// Qt reads this much from the socket ahead of us at most.
constexpr qint64 kReadBuffer = 64 * 1024;

// A request's body as the network stack reads it while sending. Once it has been read
// to its end it cannot be rewound: the stack rewinds to send a request again on a fresh
// connection when the first one closed without an answer, and a service that stored the
// first copy and lost its answer would get a second one.
class SendOnceBody final : public QIODevice {
  public:
    SendOnceBody(QByteArray bytes, QObject* parent) : QIODevice(parent), bytes_(std::move(bytes)) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    // Called when the network stack first reads the body: its thread runs the request by
    // then, and takes what it is told in this call before it sends the body.
    void onFirstRead(std::function<void()> call) { firstRead_ = std::move(call); }
    bool isSequential() const override { return false; }
    qint64 size() const override { return bytes_.size(); }
    bool seek(qint64 position) override {
        if (readToEnd_ && position < bytes_.size()) return false;
        return QIODevice::seek(position);
    }
    bool reset() override { return seek(0); }

  protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (auto call = std::exchange(firstRead_, {})) call();
        const qint64 count = std::clamp<qint64>(bytes_.size() - pos(), 0, maxSize);
        std::memcpy(data, bytes_.constData() + pos(), std::size_t(count));
        if (pos() + count >= bytes_.size()) readToEnd_ = true;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    QByteArray bytes_;
    bool readToEnd_ = false;
    std::function<void()> firstRead_;
};

// What one reply has brought so far, kept within its limits.
struct Transfer {
    AnswerLimits limits;
    QByteArray body;
    std::uint64_t cap = limits::kErrorAnswerBytes;  // how much of the body it may keep
    bool refuse = false;                            // a larger body is refused, not cut
    bool tooLarge = false;
    bool enough = false;  // an answer whose start is all that counts is cut there
    bool redirectRefused = false;
    bool stalled = false;
    bool timedOut = false;
};

bool isSuccess(const QVariant& status) {
    return status.isValid() && status.toInt() >= 200 && status.toInt() <= 299;
}

std::string secondsText(milliseconds duration) {
    const long long seconds = std::max<long long>(1, (duration.count() + 500) / 1000);
    return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

std::string urlText(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded).toStdString();
}

}  // namespace

std::string stallMessage(milliseconds timeout) {
    return "The service did not respond for " + secondsText(timeout);
}

std::string timeLimitMessage(milliseconds limit) {
    return "The service did not finish answering within " + secondsText(limit);
}

AnswerLimits limitsOf(AnswerKind kind) {
    using namespace limits;
    const milliseconds request = kRequestTimeLimit;
    switch (kind) {
        case AnswerKind::History:
            return {kHistoryAnswerBytes, true, request};
        case AnswerKind::Upload:
            return {kUploadAnswerBytes, true, kUploadTimeLimit};
        case AnswerKind::Thumbnail:
            return {kThumbnailBytes, true, request};
        case AnswerKind::Release:
            return {kReleaseAnswerBytes, true, request};
        case AnswerKind::Deletion:
        case AnswerKind::Event:
            return {kEventAnswerBytes, false, request};
    }
    return {kEventAnswerBytes, false, request};
}

void ReplyEnded::await_suspend(std::coroutine_handle<> waiting) {
    auto resumed = std::make_shared<bool>(false);
    const auto resume = [waiting, resumed] {
        if (std::exchange(*resumed, true)) return;
        waiting.resume();
    };
    QObject::connect(reply_, &QNetworkReply::finished, reply_, resume);
    QObject::connect(reply_, &QObject::destroyed, resume);
}

CloudHttp::CloudHttp(QObject* parent) : QObject(parent) {}

CloudHttp::~CloudHttp() {
    cancelAll();
}

void CloudHttp::cancelAll() {
    // Aborting finishes a reply at once, which resumes whoever awaits it.
    cancelling_ = true;
    const QList<QNetworkReply*> replies = network_.findChildren<QNetworkReply*>();
    for (QNetworkReply* reply : replies) {
        if (!reply->isFinished()) reply->abort();
    }
    cancelling_ = false;
}

QCoro::Task<HttpAnswer> CloudHttp::get(Connection connection, std::string path, AnswerKind kind) {
    return send({HttpRequest::Method::Get,
                 connection.baseUrl + path,
                 kind,
                 connection.token,
                 {},
                 {},
                 std::nullopt});
}

QCoro::Task<HttpAnswer> CloudHttp::deleteResource(Connection connection, std::string path) {
    return send({HttpRequest::Method::Delete,
                 connection.baseUrl + path,
                 AnswerKind::Deletion,
                 connection.token,
                 {},
                 {},
                 std::nullopt});
}

QCoro::Task<HttpAnswer> CloudHttp::post(Connection connection, std::string path, QByteArray body,
                                        QByteArray contentType, AnswerKind kind) {
    return send({HttpRequest::Method::Post, connection.baseUrl + path, kind, connection.token,
                 std::move(body), std::move(contentType), std::nullopt});
}

QCoro::Task<HttpAnswer> CloudHttp::send(HttpRequest request) {
    const AnswerLimits limits = limitsOf(request.kind);
    const milliseconds timeLimit = request.timeLimit.value_or(timeLimit_.value_or(limits.time));
    const bool withBody = request.method == HttpRequest::Method::Post;
    const bool withToken = !request.token.empty();

    QNetworkRequest out(QUrl(QString::fromStdString(request.url)));
    if (withToken)
        out.setRawHeader("Authorization", "Bearer " + QByteArray::fromStdString(request.token));
    // Every redirect is put to the rule below before it is followed.
    out.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     withBody ? QNetworkRequest::ManualRedirectPolicy
                              : QNetworkRequest::UserVerifiedRedirectPolicy);
    out.setMaximumRedirectsAllowed(limits::kMaxRedirects);
    QNetworkReply* reply = nullptr;
    switch (request.method) {
        case HttpRequest::Method::Get:
            reply = network_.get(out);
            break;
        case HttpRequest::Method::Delete:
            reply = network_.deleteResource(out);
            break;
        case HttpRequest::Method::Post: {
            out.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);
            // No multiplexing, and the body read straight from SendOnceBody, never from a
            // copy that could be rewound: a connection lost after it went is an error.
            out.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
            out.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
            out.setHeader(QNetworkRequest::ContentLengthHeader, request.body.size());
            auto* body = new SendOnceBody(std::move(request.body), nullptr);
            reply = network_.post(out, body);
            body->setParent(reply);
            body->onFirstRead([reply = QPointer(reply)] {
                if (reply) reply->setReadBufferSize(kReadBuffer);
            });
            break;
        }
    }
    QPointer guard(reply);
    // The reply goes with this request, whichever way it ends.
    const auto release = qScopeGuard([guard] {
        if (guard) guard->deleteLater();
    });
    // Qt's network thread takes this limit only once it runs the request, which for a
    // request with a body is later: SendOnceBody gives it again then.
    reply->setReadBufferSize(kReadBuffer);

    auto transfer = std::make_shared<Transfer>();
    transfer->limits = limits;
    auto current = std::make_shared<QUrl>(out.url());

    QObject::connect(
        reply, &QNetworkReply::redirected, reply,
        [reply, transfer, current, withToken](const QUrl& target) {
            const QUrl resolved = current->resolved(target);
            if (!web::redirectAllowed(urlText(*current), urlText(resolved), withToken)) {
                transfer->redirectRefused = true;
                reply->abort();
                return;
            }
            *current = resolved;
            // Only the final answer's body counts.
            transfer->body.clear();
            emit reply->redirectAllowed();
        });
    // The limit follows the answer's status: a success is the kind's, a failure keeps
    // the start of its text. A declared length above a refused limit ends it at once.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, transfer] {
        const bool success = isSuccess(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute));
        transfer->refuse = success && transfer->limits.refuseLarger;
        transfer->cap = success ? transfer->limits.bytes : limits::kErrorAnswerBytes;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (transfer->refuse && length.isValid() && length.toULongLong() > transfer->cap) {
            transfer->tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, transfer] {
        while (reply->bytesAvailable() > 0 && !transfer->tooLarge && !transfer->enough) {
            const qint64 room = qint64(transfer->cap) - transfer->body.size();
            transfer->body += reply->read(std::clamp<qint64>(room + 1, 1, kReadBuffer));
            if (transfer->body.size() <= qint64(transfer->cap)) continue;
            transfer->body.truncate(qsizetype(transfer->cap));
            (transfer->refuse ? transfer->tooLarge : transfer->enough) = true;
            reply->abort();
        }
    });

    // Restarted by every byte that moves either way; at its end the transfer is given up.
    // The time limit holds however slowly the bytes keep coming.
    auto stall = std::make_shared<QTimer>();
    auto total = std::make_shared<QTimer>();
    for (QTimer* timer : {stall.get(), total.get()}) timer->setSingleShot(true);
    stall->setInterval(stallTimeout_);
    total->setInterval(timeLimit);
    QObject::connect(reply, &QNetworkReply::uploadProgress, stall.get(),
                     [stall](qint64, qint64) { stall->start(); });
    QObject::connect(reply, &QNetworkReply::downloadProgress, stall.get(),
                     [stall](qint64, qint64) { stall->start(); });
    QObject::connect(stall.get(), &QTimer::timeout, reply, [reply, transfer] {
        transfer->stalled = true;
        reply->abort();
    });
    QObject::connect(total.get(), &QTimer::timeout, reply, [reply, transfer] {
        transfer->timedOut = true;
        reply->abort();
    });
    stall->start();
    total->start();

    co_await ReplyEnded(reply);
    stall->stop();
    total->stop();

    HttpAnswer answer;
    if (!guard || cancelling_) {
        answer.cancelled = true;
        answer.transportError = "The request was cancelled";
        co_return answer;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // Errors below 200 are the connection's or the proxy's: no complete answer came.
    const bool transportFailure =
        error != QNetworkReply::NoError && int(error) < 200 &&
        !(transfer->enough && error == QNetworkReply::OperationCanceledError);
    if (transfer->tooLarge) {
        answer.transportError = kTooLargeMessage;
    } else if (transfer->redirectRefused || error == QNetworkReply::TooManyRedirectsError ||
               error == QNetworkReply::InsecureRedirectError ||
               (withBody && status.toInt() >= 300 && status.toInt() <= 399)) {
        answer.transportError = kRedirectRefusedMessage;
    } else if (transfer->timedOut) {
        answer.transportError = timeLimitMessage(timeLimit);
    } else if (transfer->stalled) {
        answer.transportError = stallMessage(stallTimeout_);
    } else if (error == QNetworkReply::ContentReSendError ||
               (withBody && error == QNetworkReply::RemoteHostClosedError)) {
        answer.transportError = kConnectionLostMessage;
    } else if (transportFailure || !status.isValid()) {
        answer.transportError = reply->errorString().toStdString();
        if (answer.transportError.empty())
            answer.transportError = "The service could not be reached";
    } else {
        answer.reached = true;
        answer.status = status.toInt();
        if (reply->isOpen())
            transfer->body += reply->read(qint64(transfer->cap) - transfer->body.size());
        answer.body = std::move(transfer->body);
    }
    co_return answer;
}

}  // namespace kb::views::cloud
