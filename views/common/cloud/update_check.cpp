/*
 * Checks for a newer release of this platform's channel, trying each base from basesToTry. It then
 * updates the view's status and known release, and reports an "update_check" desktop event to the
 * base that answered.
 */
#include "views/common/cloud/update_check.h"

#include "kestrelbay/build_config.h"
#include "views/common/cloud/cloud_http.h"
#include "views/common/cloud/service_analytics.h"
#include "views/common/update_operations.h"
#include "views/common/version.h"
#include "views/common/view_session.h"

namespace kb::views::cloud {

ServiceUpdateChecker::ServiceUpdateChecker(ViewSession& session, ServiceOptions options)
    : session_(session), options_(std::move(options)) {}

GuardedTask ServiceUpdateChecker::check(std::string startBaseUrl, UpdateCheckMode mode) {
    std::optional<ReleaseInfo> release;
    std::string answeredBy;
    // ts carries the current time in milliseconds. Bases are tried in order until one gives a
    // parsable release.
    for (const std::string& base : basesToTry(startBaseUrl, options_.defaultBaseUrl)) {
        const std::string url = base + "/api/releases/" + options_.releaseChannel +
                                "/latest?ts=" + std::to_string(options_.now());
        HttpRequest request{HttpRequest::Method::Get, url, AnswerKind::Release, {}, {}, {}, {}};
        const HttpAnswer answer = co_await session_.http().send(std::move(request));
        // A failed request, or a body that parseReleaseInfo rejects, moves on to the next base.
        if (!answer.ok()) continue;
        release = parseReleaseInfo(answer.body.toStdString());
        if (release) {
            answeredBy = base;
            break;
        }
    }

    ViewState& state = session_.state();
    if (!release) {
        // The release known before stays.
        if (mode == UpdateCheckMode::Announced)
            state.setStatus(std::string(update_status::kCheckFailed));
        // In Quiet mode, a total failure changes nothing in the state.
        co_return;
    }

    const Connection connection = co_await session_.requestConnection();
    // Only the token is taken from the requested connection. The base is the one that answered the
    // release query.
    Connection to{answeredBy, connection.token};
    json::Value metadata(json::Value::Object{});
    if (isNewerVersion(release->version, config::kVersion)) {
        metadata.set("result", "available");
        metadata.set("targetVersion", release->version);
        state.setStatus(update_status::available(release->version));
        // A newer release becomes both the status and the known release. Otherwise the known
        // release is cleared, and only Announced mode reports "up to date".
        state.setNewerRelease(std::move(release));
    } else {
        metadata.set("result", "current");
        state.setNewerRelease(std::nullopt);
        if (mode == UpdateCheckMode::Announced) state.setStatus(update_status::upToDate());
    }
    // The event's task is not awaited, and its result is ignored.
    session_.analytics().sendDesktopEvent("update_check", std::move(to), std::move(metadata));
}

}  // namespace kb::views::cloud
