#include "views/common/cloud/cloud_http.h"

#include <QHttpMultiPart>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <memory>

#include "views/common/cloud/http_outcome.h"

namespace kb::views::cloud {

std::string stallMessage(std::chrono::milliseconds timeout) {
    const long long seconds = std::max<long long>(1, (timeout.count() + 500) / 1000);
    return "The service did not respond for " + std::to_string(seconds) +
           (seconds == 1 ? " second" : " seconds");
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

QNetworkRequest CloudHttp::request(const Connection& connection, const std::string& path) const {
    QNetworkRequest r(QUrl(QString::fromStdString(connection.baseUrl + path)));
    r.setRawHeader("Authorization", "Bearer " + QByteArray::fromStdString(connection.token));
    return r;
}

QCoro::Task<HttpAnswer> CloudHttp::get(Connection connection, std::string path) {
    return finish(network_.get(request(connection, path)));
}

QCoro::Task<HttpAnswer> CloudHttp::deleteResource(Connection connection, std::string path) {
    return finish(network_.deleteResource(request(connection, path)));
}

QCoro::Task<HttpAnswer> CloudHttp::post(Connection connection, std::string path,
                                        QHttpMultiPart* form) {
    QNetworkReply* reply = network_.post(request(connection, path), form);
    form->setParent(reply);
    return finish(reply);
}

QCoro::Task<HttpAnswer> CloudHttp::finish(QNetworkReply* reply) {
    QPointer guard(reply);
    // The reply goes with this request, whichever way it ends.
    const auto release = qScopeGuard([guard] {
        if (guard) guard->deleteLater();
    });

    // Restarted by every byte that moves either way; at its end the transfer is given up.
    auto stall = std::make_shared<QTimer>();
    auto stalled = std::make_shared<bool>(false);
    stall->setSingleShot(true);
    stall->setInterval(stallTimeout_);
    QObject::connect(reply, &QNetworkReply::uploadProgress, stall.get(),
                     [stall](qint64, qint64) { stall->start(); });
    QObject::connect(reply, &QNetworkReply::downloadProgress, stall.get(),
                     [stall](qint64, qint64) { stall->start(); });
    QObject::connect(stall.get(), &QTimer::timeout, reply, [reply, stalled] {
        *stalled = true;
        reply->abort();
    });
    stall->start();

    co_await ReplyEnded(reply);
    stall->stop();

    HttpAnswer answer;
    if (!guard || cancelling_) {
        answer.cancelled = true;
        answer.transportError = "The request was cancelled";
        co_return answer;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // Errors below 200 are the connection's or the proxy's: no complete answer came.
    const bool transportFailure = error != QNetworkReply::NoError && int(error) < 200;
    if (*stalled) {
        answer.transportError = stallMessage(stallTimeout_);
    } else if (transportFailure || !status.isValid()) {
        answer.transportError = reply->errorString().toStdString();
        if (answer.transportError.empty())
            answer.transportError = "The service could not be reached";
    } else {
        answer.reached = true;
        answer.status = status.toInt();
        answer.body = reply->readAll();
    }
    co_return answer;
}

}  // namespace kb::views::cloud
