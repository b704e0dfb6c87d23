/*
 * Formats a byte count as bytes, kilobytes or megabytes in steps of 1024, with one decimal above
 * bytes.
 */
#include "views/common/size_text.h"

#include <cmath>
#include <cstdio>

namespace kb::views {

namespace {
std::string oneDecimal(double value, const char* unit) {
    // Tenths rounded half up, then written without the locale's separator.
    const long long tenths = static_cast<long long>(std::floor(value * 10.0 + 0.5));
    char text[64];
    std::snprintf(text, sizeof text, "%lld.%lld %s", tenths / 10, tenths % 10, unit);
    return text;
}
}  // namespace

std::string sizeText(double bytes) {
    // NaN, infinities and negative values all show as "0 B".
    if (!std::isfinite(bytes) || bytes < 0) bytes = 0;
    if (bytes < 1024) {
        char text[64];
        std::snprintf(text, sizeof text, "%.0f B", std::floor(bytes));
        return text;
    }
    if (bytes < 1048576) return oneDecimal(bytes / 1024, "KB");
    return oneDecimal(bytes / 1048576, "MB");
}

}  // namespace kb::views
