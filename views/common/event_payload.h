#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "codec/json.h"

namespace kb::views {

// Who sends an event: the same three values head every payload.
struct EventSender {
    std::string installId;
    std::string appVersion;
    std::string os;
};

// {installId, appVersion, os, eventType[, metadata]} in that order; a null metadata is
// left out.
json::Value eventPayload(const EventSender& sender, std::string_view eventType,
                         const json::Value& metadata);

// The install-event image's query: installId, appVersion, os and eventType
// form-encoded in that order, then "t=" and the time in milliseconds since 1970.
std::string installImageQuery(const EventSender& sender, std::string_view eventType,
                              std::int64_t nowMs);

// application/x-www-form-urlencoded: letters, digits and "*-._" stay, a space is "+",
// every other byte of the UTF-8 text is %XX.
std::string formEncode(std::string_view text);

// What this program reports as `os`: the engine's user-agent style text naming the
// operating system, its version and the machine.
std::string userAgentText();

}  // namespace kb::views
