/*
 * Helpers for awaiting a QNetworkReply from a coroutine. finish suspends on ReplyEnded until the
 * reply finishes or is destroyed, can abort the reply at a time limit, then reads the status and
 * body and deletes the reply later. serviceRequest sets Qt's default transfer timeout, so a
 * connection that goes silent also ends.
 */
#include "views/common/cloud/http_outcome.h"

#include <QTimer>
#include <QUrl>
#include <memory>
#include <utility>

namespace kb::views::cloud {

void ReplyEnded::await_suspend(std::coroutine_handle<> waiting) {
    auto resumed = std::make_shared<bool>(false);
    // Only the first of the finished and destroyed signals resumes the frame, because the flag is
    // shared between both connections.
    const auto resume = [waiting, resumed] {
        if (std::exchange(*resumed, true)) return;
        waiting.resume();
    };
    QObject::connect(reply_, &QNetworkReply::finished, reply_, resume);
    QObject::connect(reply_, &QObject::destroyed, resume);
}

QCoro::Task<HttpOutcome> finish(QNetworkReply* reply, std::chrono::milliseconds limit) {
    QPointer guard(reply);
    // At the limit the reply is aborted, which ends it like any other failure.
    QTimer timer;
    bool timedOut = false;
    if (limit.count() >= 0) {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, reply, [reply, &timedOut] {
            timedOut = true;
            reply->abort();
        });
        timer.start(limit);
    }
    co_await ReplyEnded(reply);
    timer.stop();
    HttpOutcome outcome;
    if (!guard) co_return outcome;
    // A reply that timed out keeps status 0 and an empty body, even if some bytes had come, so
    // accepted() is false.
    if (!timedOut) {
        outcome.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        outcome.body = reply->readAll();
    }
    reply->deleteLater();
    co_return outcome;
}

QNetworkRequest serviceRequest(const std::string& url) {
    QNetworkRequest request(QUrl(QString::fromStdString(url)));
    request.setTransferTimeout();
    return request;
}

}  // namespace kb::views::cloud
