#pragma once

#include <optional>

#include "services/displays.h"

namespace kb::shell {

// Passes every call on to the platform's display source and remembers the monitor of
// the latest successful capture, where an overlay that shows that picture belongs. A
// capture that answers later answers on the main thread, where the overlay asks.
class TrackedDisplaySource final : public services::DisplaySource {
  public:
    explicit TrackedDisplaySource(services::DisplaySource& source) : source_(source) {}

    Result<std::vector<services::MonitorArea>> enumerate() override { return source_.enumerate(); }
    Result<CapturedFrame> capture(const services::MonitorArea& monitor) override {
        auto frame = source_.capture(monitor);
        if (frame) lastCaptured_ = monitor;
        return frame;
    }
    Status prepare() override { return source_.prepare(); }
    bool capturesLater() const override { return source_.capturesLater(); }
    void captureLater(const services::MonitorArea& monitor,
                      services::CaptureAnswer answer) override {
        source_.captureLater(
            monitor, [this, monitor, answer = std::move(answer)](Result<CapturedFrame> frame) {
                if (frame) lastCaptured_ = monitor;
                answer(std::move(frame));
            });
    }

    std::optional<services::MonitorArea> lastCaptured() const { return lastCaptured_; }

  private:
    services::DisplaySource& source_;
    std::optional<services::MonitorArea> lastCaptured_;
};

}  // namespace kb::shell
