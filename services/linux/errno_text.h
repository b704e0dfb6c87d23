#pragma once

#include <string>
#include <system_error>

namespace kb::services {

// The system's words for an errno value.
inline std::string errnoText(int error) {
    return std::generic_category().message(error);
}

}  // namespace kb::services
