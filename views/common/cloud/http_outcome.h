#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <chrono>
#include <coroutine>
#include <string>

namespace kb::views::cloud {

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
