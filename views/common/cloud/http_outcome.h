#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkRequest>
#include <chrono>
#include <string>

class QNetworkReply;

namespace kb::views::cloud {

// How one HTTP request ended. `status` is 0 when no answer came (no connection, a
// time-out, an abort).
struct HttpOutcome {
    int status = 0;
    QByteArray body;
    bool accepted() const { return status >= 200 && status <= 299; }
};

// Waits for the reply to end, at most `limit` when one is given (the reply is then
// aborted), and takes it apart; the reply is deleted later.
QCoro::Task<HttpOutcome> finish(QNetworkReply* reply,
                                std::chrono::milliseconds limit = std::chrono::milliseconds(-1));

// A request to `url` that gives up when no byte moves for the default transfer
// time-out, so that nothing that awaits it waits forever.
QNetworkRequest serviceRequest(const std::string& url);

}  // namespace kb::views::cloud
