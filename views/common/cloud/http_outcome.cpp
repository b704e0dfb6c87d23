#include "views/common/cloud/http_outcome.h"

#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>

namespace kb::views::cloud {

QCoro::Task<HttpOutcome> finish(QNetworkReply* reply, std::chrono::milliseconds limit) {
    QPointer guard(reply);
    HttpOutcome outcome;
    if (!reply->isFinished()) {
        const bool finished = co_await qCoro(reply).waitForFinished(limit);
        if (!guard) co_return outcome;
        if (!finished) {
            reply->abort();
            reply->deleteLater();
            co_return outcome;
        }
    }
    outcome.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    outcome.body = reply->readAll();
    reply->deleteLater();
    co_return outcome;
}

QNetworkRequest serviceRequest(const std::string& url) {
    QNetworkRequest request(QUrl(QString::fromStdString(url)));
    request.setTransferTimeout();
    return request;
}

}  // namespace kb::views::cloud
