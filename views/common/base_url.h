#pragma once

#include <string>
#include <string_view>

namespace kb::views {

// The default service base URL of this build.
std::string defaultServiceBaseUrl();

// Any text to a service base URL without trailing slashes or trailing "/api". Text
// that is not an absolute URL with a host, or names one of the service's web hosts (in
// any case, with any port), gives the default base URL.
std::string normaliseBaseUrl(std::string_view text);

// One of the old service addresses that a saved base is moved off at load.
bool isReplacedBaseUrl(std::string_view normalised);

}  // namespace kb::views
