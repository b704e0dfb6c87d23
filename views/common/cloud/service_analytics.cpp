/*
 * Sends usage events to the service in two ways. Desktop events go with the connection's token to
 * one base. Install events go without a token to each base from basesToTry in turn, and if no base
 * accepts the JSON post, an image request is made to each base. Each coroutine keeps a QPointer to
 * this object and checks it after every wait before it touches session_ or options_. basesToTry is
 * also used by the update check.
 */
#include "views/common/cloud/service_analytics.h"

#include <QPointer>

#include "kestrelbay/build_config.h"
#include "views/common/base_url.h"
#include "views/common/cloud/cloud_http.h"
#include "views/common/cover_image.h"
#include "views/common/saved_settings.h"
#include "views/common/view_session.h"

namespace kb::views::cloud {

std::vector<std::string> basesToTry(const std::string& given, const std::string& defaultBase) {
    // The given base always comes first. The default base is added only when it normalises to
    // different text, so equal bases give one attempt rather than two.
    std::vector<std::string> bases{normaliseBaseUrl(given)};
    const std::string fallback = normaliseBaseUrl(defaultBase);
    if (fallback != bases.front()) bases.push_back(fallback);
    return bases;
}

ServiceAnalytics::ServiceAnalytics(ViewSession& session, ServiceOptions options)
    : session_(session), options_(std::move(options)) {}

EventSender ServiceAnalytics::sender() {
    return EventSender{installId(session_.store()), std::string(config::kVersion), options_.os};
}

void ServiceAnalytics::report(std::string_view eventType) {
    // The returned task is discarded, so the caller never learns whether the service took the
    // event.
    sendDesktopEvent(std::string(eventType), std::nullopt, nullptr);
}

QCoro::Task<bool> ServiceAnalytics::sendDesktopEvent(std::string eventType,
                                                     std::optional<Connection> connection,
                                                     json::Value metadata) {
    // This QPointer turns null if the object is deleted while a co_await is suspended. That is how
    // each later step knows that session_ and options_ are gone.
    QPointer self(this);
    Connection to;
    if (connection) {
        to = std::move(*connection);
    } else {
        // With no explicit connection, the saved settings supply the base URL and the token.
        to = co_await readSavedSettings(session_.store(), session_.shell());
        if (!self) co_return false;
    }
    // Without a token nothing is sent, and false is returned.
    if (!to.hasToken()) co_return false;
    const std::string body = json::write(eventPayload(sender(), eventType, metadata));
    const bool accepted =
        co_await postEvent(normaliseBaseUrl(to.baseUrl) + "/api/analytics/desktop-event",
                           QByteArray::fromStdString(body), to.token);
    // An accepted post still counts as false if this object died during the wait.
    co_return self&& accepted;
}

QCoro::Task<bool> ServiceAnalytics::sendInstallEvent(std::string eventType,
                                                     std::optional<std::string> baseUrl,
                                                     json::Value metadata) {
    QPointer self(this);
    const std::string given = baseUrl ? *baseUrl : readSavedBaseUrl(session_.store());
    const std::vector<std::string> bases = basesToTry(given, options_.defaultBaseUrl);
    // The sender is computed once, so the JSON body and the image query carry the same values.
    const EventSender from = sender();
    const QByteArray body =
        QByteArray::fromStdString(json::write(eventPayload(from, eventType, metadata)));
    for (const std::string& base : bases) {
        // Install events carry no token. The loop stops at the first base that accepts.
        const bool accepted = co_await postEvent(base + "/api/analytics/install-event", body, {});
        if (!self) co_return false;
        if (accepted) co_return true;
    }
    // A service that refuses the JSON event may still count the image load.
    for (const std::string& base : bases) {
        const std::string url = base + "/api/analytics/install-event.gif?" +
                                installImageQuery(from, eventType, options_.now());
        const bool loaded = co_await loadImage(url);
        if (!self) co_return false;
        if (loaded) co_return true;
    }
    co_return false;
}

QCoro::Task<bool> ServiceAnalytics::postEvent(std::string url, QByteArray body, std::string token) {
    // Named: GCC 12 destroys a braced temporary inside co_await twice.
    HttpRequest request{HttpRequest::Method::Post,
                        std::move(url),
                        AnswerKind::Event,
                        std::move(token),
                        std::move(body),
                        "application/json",
                        {}};
    const HttpAnswer answer = co_await session_.http().send(std::move(request));
    // Only answer.ok() decides acceptance. The body is ignored.
    co_return answer.ok();
}

QCoro::Task<bool> ServiceAnalytics::loadImage(std::string url) {
    HttpRequest request{HttpRequest::Method::Get, std::move(url), AnswerKind::Event, {}, {}, {},
                        options_.imageLimit};
    const HttpAnswer answer = co_await session_.http().send(std::move(request));
    // As with an image element, what counts is that an image arrived, whatever the status.
    co_return answer.reached && !decodeImage(answer.body).isNull();
}

}  // namespace kb::views::cloud
