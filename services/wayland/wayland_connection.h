#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "codec/result.h"

struct wl_display;

namespace kb::services::wayland {

using Clock = std::chrono::steady_clock;

// A time limit for a message: "3 s", "2.5 s".
std::string secondsText(std::chrono::milliseconds limit);

// A client connection of our own to the compositor (not the toolkit's), read on the
// thread that uses it. Every wait is bounded: a compositor that stops answering costs
// the caller at most its time limit, never a hang.
class WaylandConnection {
  public:
    // Connects to `displayName`, or to $WAYLAND_DISPLAY when it is empty.
    static Result<std::unique_ptr<WaylandConnection>> connect(const std::string& displayName);
    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    wl_display* display() const { return display_; }
    // Whether the connection has failed for good (protocol error, compositor gone).
    bool broken() const;
    // Why it failed, for a message.
    std::string failure() const;

    // Sends what is queued and handles events until `done` holds. Fails when the
    // connection breaks, or with `timeoutMessage` when `deadline` passes first.
    Status dispatchUntil(const std::function<bool()>& done, Clock::time_point deadline,
                         const std::string& timeoutMessage);
    // Waits until the compositor has handled every request sent so far, and the events
    // they caused have been handled here.
    Status roundtrip(Clock::time_point deadline, const std::string& timeoutMessage);

  private:
    explicit WaylandConnection(wl_display* display) : display_(display) {}
    wl_display* display_ = nullptr;
};

}  // namespace kb::services::wayland
