#pragma once

#include <string_view>

namespace kb::views {

// Desktop analytics events. Reporting never waits and never fails the caller.
class Analytics {
  public:
    virtual ~Analytics() = default;
    virtual void report(std::string_view event) = 0;
};

// Stands in until events are sent to the service.
class NoAnalytics final : public Analytics {
  public:
    void report(std::string_view) override {}
};

}  // namespace kb::views
