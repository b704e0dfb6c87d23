/*
 * Fills the service options from this build and machine. The channel is fixed at compile time by
 * platform, and the clock is read afresh on each call.
 */
#include "views/common/cloud/service_options.h"

#include <QDateTime>
#include <QtGlobal>

#include "views/common/base_url.h"
#include "views/common/event_payload.h"

namespace kb::views::cloud {

ServiceOptions defaultServiceOptions() {
    ServiceOptions options;
    options.defaultBaseUrl = defaultServiceBaseUrl();
#ifdef Q_OS_WIN
    options.releaseChannel = "windows";
#else
    options.releaseChannel = "linux";
#endif
    options.os = userAgentText();
    // Each call reads the current wall clock, so every request gets a fresh time.
    options.now = [] { return std::int64_t(QDateTime::currentMSecsSinceEpoch()); };
    return options;
}

}  // namespace kb::views::cloud
