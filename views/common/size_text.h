#pragma once

#include <string>

namespace kb::views {

// "512 B", "1.5 KB", "2.0 MB": one decimal rounded half up, always a point.
std::string sizeText(double bytes);

}  // namespace kb::views
