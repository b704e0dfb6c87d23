#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codec/image.h"
#include "codec/result.h"
#include "shell_client/records.h"

namespace kb::services {

// A monitor as the display source enumerates it, in physical pixels.
struct MonitorArea {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Captured pixels; `storage` keeps the memory behind `image` alive (a shared-memory
// segment, a heap buffer...).
struct CapturedFrame {
    ImageView image;
    std::shared_ptr<const void> storage;
};

// The screen-capture facility: one back-end per platform, plus a fake for tests.
class DisplaySource {
  public:
    virtual ~DisplaySource() = default;
    // Monitors in the order the system enumerates them; the primary is not moved.
    virtual Result<std::vector<MonitorArea>> enumerate() = 0;
    // The whole monitor at full resolution, without the pointer.
    virtual Result<CapturedFrame> capture(const MonitorArea& monitor) = 0;
};

// The platform's own display source (X11 RandR on Linux, GDI on Windows).
std::unique_ptr<DisplaySource> makePlatformDisplaySource();

Result<std::vector<DisplayInfo>> listDisplays(DisplaySource& source);
Result<CaptureResult> captureDisplay(DisplaySource& source, std::uint64_t displayIndex);

}  // namespace kb::services
