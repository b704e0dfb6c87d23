#pragma once

#include <string>

namespace kb::views {

// The service base URL and API token that one request is sent with.
struct Connection {
    std::string baseUrl;
    std::string token;

    // A request needs only a non-empty token text, white space included.
    bool hasToken() const { return !token.empty(); }
    bool operator==(const Connection&) const = default;
};

}  // namespace kb::views
