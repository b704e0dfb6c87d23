#pragma once

#include <QCoroTask>
#include <optional>
#include <string>
#include <string_view>

#include "codec/json.h"
#include "views/common/connection.h"

namespace kb::views {

// Usage events sent to the service. Sending never reports anything to the user; the
// only outcome is whether the service accepted the event.
class Analytics {
  public:
    virtual ~Analytics() = default;

    // A desktop event without details, with the saved settings of that moment; not
    // awaited and never failing the caller.
    virtual void report(std::string_view eventType) = 0;

    // A desktop event with `connection`, or with the saved settings of that moment when
    // none is given. `metadata` is null when the event has no details.
    virtual QCoro::Task<bool> sendDesktopEvent(std::string /*eventType*/,
                                               std::optional<Connection> /*connection*/,
                                               json::Value /*metadata*/) {
        co_return false;
    }

    // An install event to `baseUrl` (the saved base when none is given), then to the
    // default base.
    virtual QCoro::Task<bool> sendInstallEvent(std::string /*eventType*/,
                                               std::optional<std::string> /*baseUrl*/,
                                               json::Value /*metadata*/) {
        co_return false;
    }
};

// For views that talk to no service (tests): nothing leaves the program, so nothing is
// accepted.
class NoAnalytics final : public Analytics {
  public:
    void report(std::string_view) override {}
};

}  // namespace kb::views
