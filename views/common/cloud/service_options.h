#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace kb::views::cloud {

// What the service requests of one view take from the build and the machine; tests
// give their own.
struct ServiceOptions {
    // Tried after the given base by install events and update checks.
    std::string defaultBaseUrl;
    // The release address's channel: "linux" or "windows".
    std::string releaseChannel;
    // The `os` member of every event.
    std::string os;
    // Milliseconds since 1970, for the image request's "t" and the release query's "ts".
    std::function<std::int64_t()> now;
    // An install-event image that has neither loaded nor failed by then is given up.
    std::chrono::milliseconds imageLimit{5000};
};

// This build's values: the default service base URL, this platform's channel, the
// user-agent text and the wall clock.
ServiceOptions defaultServiceOptions();

}  // namespace kb::views::cloud
