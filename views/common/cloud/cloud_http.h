#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <coroutine>
#include <cstdint>
#include <optional>
#include <string>

#include "views/common/connection.h"

namespace kb::views::cloud {

// What an answer is, which sets how much of it is read and how long it may take.
enum class AnswerKind {
    History,    // the upload history list
    Upload,     // the upload's answer
    Thumbnail,  // a thumbnail image
    Release,    // the latest release
    Deletion,   // only the status counts
    Event,      // analytics: only the status counts, or the event image
};

struct AnswerLimits {
    std::uint64_t bytes = 0;
    // A larger answer is refused as too large; otherwise reading stops there and the
    // answer keeps what came (its status is all that counts).
    bool refuseLarger = true;
    std::chrono::milliseconds time{0};
};
AnswerLimits limitsOf(AnswerKind kind);

// How one request ended: a transport failure (with its message), or an HTTP answer.
struct HttpAnswer {
    bool reached = false;
    bool cancelled = false;  // ended by cancelAll(): its owner is going away
    int status = 0;
    QByteArray body;             // a failure's body: its first kErrorAnswerBytes
    std::string transportError;  // set when the service was not reached, went silent,
                                 // redirected elsewhere or answered too much

    bool ok() const { return reached && status >= 200 && status <= 299; }
    // The message an operation shows for a failure: the transport's, or the body.
    std::string failureMessage() const { return reached ? body.toStdString() : transportError; }
};

// One request as the views send it.
struct HttpRequest {
    enum class Method { Get, Post, Delete };
    Method method = Method::Get;
    std::string url;
    AnswerKind kind = AnswerKind::Event;
    // Sent as "Bearer " and the token when not empty.
    std::string token;
    // A body is sent once: a connection lost after it went is an error, never a resend.
    QByteArray body;
    QByteArray contentType;
    // Instead of the kind's time limit.
    std::optional<std::chrono::milliseconds> timeLimit;
};

// The one way the views talk to the service: analytics, the release check, uploads,
// the history and its thumbnails. Every request
//  - carries its token to the origin it was made for and nowhere else: a redirect is
//    followed only within that origin when it carries a token, never from https to
//    http, never for a request with a body, and at most kMaxRedirects times;
//  - reads its answer with the kind's byte limit, counted as it arrives (a
//    Content-Length above it is refused before any body is read), so memory stays
//    bounded whatever the service sends;
//  - ends when no byte moves for the stall timeout, and in any case at its time limit.
// Nothing here ever blocks the interface thread.
class CloudHttp : public QObject {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kStallTimeout{30000};

    explicit CloudHttp(QObject* parent = nullptr);
    ~CloudHttp() override;

    // Ends every request in flight at once; each awaiting caller resumes with a
    // cancelled answer before this returns, so no coroutine is left waiting forever.
    void cancelAll();

    void setStallTimeout(std::chrono::milliseconds timeout) { stallTimeout_ = timeout; }
    std::chrono::milliseconds stallTimeout() const { return stallTimeout_; }
    // Instead of every kind's own time limit (tests).
    void setTimeLimit(std::optional<std::chrono::milliseconds> limit) { timeLimit_ = limit; }

    QCoro::Task<HttpAnswer> send(HttpRequest request);

    // The service's requests with the connection's base and token.
    QCoro::Task<HttpAnswer> get(Connection connection, std::string path, AnswerKind kind);
    QCoro::Task<HttpAnswer> deleteResource(Connection connection, std::string path);
    QCoro::Task<HttpAnswer> post(Connection connection, std::string path, QByteArray body,
                                 QByteArray contentType, AnswerKind kind);

  private:
    QNetworkAccessManager network_;
    std::chrono::milliseconds stallTimeout_ = kStallTimeout;
    std::optional<std::chrono::milliseconds> timeLimit_;
    bool cancelling_ = false;
};

// Awaits the end of a reply: resumes straight from its finished signal, or from its
// destruction. QCoro's signal wait resumes later from the event loop, which never comes
// for a request cut short while its owner is being destroyed: its frame would be lost.
class ReplyEnded {
  public:
    explicit ReplyEnded(QNetworkReply* reply) : reply_(reply) {}
    bool await_ready() const noexcept { return !reply_ || reply_->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting);
    void await_resume() const noexcept {}

  private:
    QPointer<QNetworkReply> reply_;
};

// "The service did not respond for 30 seconds"
std::string stallMessage(std::chrono::milliseconds timeout);
// "The service did not finish answering within 60 seconds"
std::string timeLimitMessage(std::chrono::milliseconds limit);
inline constexpr const char* kTooLargeMessage = "The service's answer is too large";
inline constexpr const char* kRedirectRefusedMessage =
    "The service redirected the request to another address";
inline constexpr const char* kConnectionLostMessage =
    "The connection closed before the service answered";

}  // namespace kb::views::cloud
