#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kb::web {

// Where a request goes, as far as trust is concerned: scheme, host and port.
struct Origin {
    std::string scheme;  // "http" or "https"
    std::string host;    // lower case; an IPv6 address keeps its brackets
    int port = 0;        // the scheme's default when the address names none

    bool operator==(const Origin&) const = default;
};

// The origin of an absolute http or https address; nothing for any other text, for an
// address without a host, or with a port that is not a number from 1 to 65535.
std::optional<Origin> originOf(std::string_view url);

// Whether both addresses have the same origin; false when either has none.
bool sameOrigin(std::string_view a, std::string_view b);

// Whether a request to `from` may follow its redirect to `to`: never from https to plain
// http, never to an address without an origin, and with credentials only within the
// origin of `from`.
bool redirectAllowed(std::string_view from, std::string_view to, bool carriesCredentials);

// An http or https address that every parser reads the same way, so that a check on its
// text holds for what is fetched: no blanks or control characters, no user info, no
// backslash, no fragment, no percent-encoding in the path, and no "." or ".." segment.
bool isPlainAddress(std::string_view url);

}  // namespace kb::web
