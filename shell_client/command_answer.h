#pragma once

#include <string>
#include <utility>

#include "codec/json.h"

namespace kb {

// The one answer of a command call: a JSON value, or one error string.
struct CommandAnswer {
    bool ok = true;
    json::Value value;
    std::string error;

    static CommandAnswer success(json::Value value = {}) { return {true, std::move(value), {}}; }
    static CommandAnswer failure(std::string message) { return {false, {}, std::move(message)}; }
};

}  // namespace kb
