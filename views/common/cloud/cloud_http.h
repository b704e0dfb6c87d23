#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>
#include <chrono>
#include <string>

#include "views/common/connection.h"

class QHttpMultiPart;
class QNetworkReply;

namespace kb::views::cloud {

// How one request ended: a transport failure (with its message), or an HTTP answer.
struct HttpAnswer {
    bool reached = false;
    bool cancelled = false;  // ended by cancelAll(): its owner is going away
    int status = 0;
    QByteArray body;
    std::string transportError;  // set when the service was not reached or went silent

    bool ok() const { return reached && status >= 200 && status <= 299; }
    // The message an operation shows for a failure: the transport's, or the body.
    std::string failureMessage() const { return reached ? body.toStdString() : transportError; }
};

// The service's requests, each sent with the bearer token exactly as typed. A transfer
// that makes no progress for the stall timeout is given up with a clear message, so no
// request waits forever; nothing here ever blocks the interface thread.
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

    QCoro::Task<HttpAnswer> get(Connection connection, std::string path);
    QCoro::Task<HttpAnswer> deleteResource(Connection connection, std::string path);
    // Takes the form; it lives as long as the request.
    QCoro::Task<HttpAnswer> post(Connection connection, std::string path, QHttpMultiPart* form);

  private:
    QNetworkRequest request(const Connection& connection, const std::string& path) const;
    QCoro::Task<HttpAnswer> finish(QNetworkReply* reply);

    QNetworkAccessManager network_;
    std::chrono::milliseconds stallTimeout_ = kStallTimeout;
    bool cancelling_ = false;
};

// "The service did not respond for 30 seconds"
std::string stallMessage(std::chrono::milliseconds timeout);

}  // namespace kb::views::cloud
