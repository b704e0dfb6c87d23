#pragma once

#include <memory>
#include <string>
#include <vector>

#include "services/displays.h"

namespace kb::services {

struct XcbDisplayOptions {
    // The X display to open; empty means $DISPLAY.
    std::string display;
    // Even when allowed, MIT-SHM is only used on a local connection whose server
    // accepts the segment.
    bool allowSharedMemory = true;
};

// Monitors from RandR 1.5 (the whole root screen when the server reports none),
// captured from the root window. One connection is kept across calls and reopened
// once it has failed.
class XcbDisplaySource final : public DisplaySource {
  public:
    explicit XcbDisplaySource(XcbDisplayOptions options = {});
    ~XcbDisplaySource() override;

    Result<std::vector<MonitorArea>> enumerate() override;
    Result<CapturedFrame> capture(const MonitorArea& monitor) override;
    // Connects, and attaches a shared-memory segment that fits the largest monitor, kept
    // for the next capture. Its pages are not touched, so idle memory stays as it was.
    Status prepare() override;

    // Bytes of the segment kept for the next capture; 0 when there is none.
    std::size_t preparedSegmentSize() const;

    // Whether the latest successful capture went through a shared-memory segment.
    bool lastCaptureUsedSharedMemory() const { return lastUsedShm_; }

    // Shared with the frames whose pixels live in its shared memory.
    struct Connection;

  private:
    Result<std::shared_ptr<Connection>> connection();
    Result<std::vector<MonitorArea>> enumerateOnce();
    Result<CapturedFrame> captureOnce(const MonitorArea& monitor);

    XcbDisplayOptions options_;
    std::shared_ptr<Connection> conn_;
    bool lastUsedShm_ = false;
};

}  // namespace kb::services
