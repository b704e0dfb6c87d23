#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace kb::shell {

inline constexpr std::string_view kMainLabel = "main";
inline constexpr std::string_view kCaptureLabel = "capture";
inline constexpr std::string_view kNotifyLabel = "notify";

struct LogicalSize {
    int width = 0;
    int height = 0;
};

// One row of the window table: how a window is created (hidden, in table order).
struct WindowSpec {
    std::string_view label;
    std::string_view title;
    LogicalSize initialSize;
    std::optional<LogicalSize> minimumSize;
    bool resizable = true;
    bool fullscreen = false;
    bool decorations = true;
    bool transparent = false;
    bool alwaysOnTop = false;
    bool skipTaskbar = false;
    bool grantedEventListening = true;
};

inline constexpr std::array<WindowSpec, 3> kWindowTable = {{
    {kMainLabel,
     "Kestrelbay",
     {1180, 760},
     LogicalSize{860, 620},
     true,
     false,
     true,
     false,
     false,
     false,
     true},
    {kCaptureLabel,
     "Kestrelbay Capture",
     {1180, 760},
     std::nullopt,
     true,
     true,
     false,
     false,
     true,
     true,
     true},
    // The notify view gets no shell services, so it cannot listen for events.
    {kNotifyLabel,
     "Kestrelbay Upload",
     {420, 132},
     std::nullopt,
     false,
     false,
     false,
     true,
     true,
     true,
     false},
}};

const WindowSpec* findWindowSpec(std::string_view label);

}  // namespace kb::shell
