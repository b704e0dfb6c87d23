#pragma once

#include <string>

namespace kb::views::capture {

// A mark drawn on the selected area. Only the fields every type shares live here for
// now; each type's geometry joins them together with the tools that draw it.
struct Annotation {
    std::string id;
    std::string type;
    std::string color;
};

}  // namespace kb::views::capture
