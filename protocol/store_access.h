#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "codec/result.h"

namespace kb {

// The views' local store as the test control socket sees it: the view program hands
// these over through its shell client, the shell never includes the views.
struct StoreAccess {
    std::function<std::optional<std::string>(const std::string& key)> get;
    std::function<Status(const std::string& key, const std::string& value)> set;
    std::function<Status(const std::string& key)> remove;
    std::function<std::vector<std::pair<std::string, std::string>>()> entries;
};

}  // namespace kb
