#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "codec/result.h"
#include "services/wayland/output_transform.h"
#include "services/wayland/wayland_connection.h"

struct wl_output;
struct wl_registry;
struct zxdg_output_manager_v1;

namespace kb::services::wayland {

struct TrackedOutput;

// The outputs of one connection, as its registry announces them: each wl_output, with
// its logical place from xdg-output where the compositor offers it. Fed by the owner's
// registry listener; used on the connection's thread.
class OutputTracker {
  public:
    OutputTracker();
    ~OutputTracker();
    OutputTracker(const OutputTracker&) = delete;
    OutputTracker& operator=(const OutputTracker&) = delete;

    // True when the global was an output or the xdg-output manager, now bound.
    bool addGlobal(wl_registry* registry, std::uint32_t name, const char* interface,
                   std::uint32_t version);
    void removeGlobal(std::uint32_t name);
    // Whether every output has told its mode and, with xdg-output, its logical place.
    bool settled() const;
    // The outputs that have a mode, each with its wl_output, in the compositor's order.
    std::vector<std::pair<OutputDescription, wl_output*>> described() const;

  private:
    void watch(TrackedOutput& output);

    zxdg_output_manager_v1* xdgManager_ = nullptr;
    std::vector<std::unique_ptr<TrackedOutput>> outputs_;
};

// Lists the outputs of a compositor that may offer no capture protocol of its own
// (GNOME, KDE Plasma): a connection of its own, kept across calls and made again once
// when it has failed; every wait bounded.
class WaylandOutputList {
  public:
    explicit WaylandOutputList(std::string display = {},
                               std::chrono::milliseconds timeLimit = std::chrono::seconds(3));
    ~WaylandOutputList();

    // The outputs left to right, then top to bottom.
    Result<std::vector<OutputDescription>> outputs();

  private:
    struct Session;
    Result<Session*> session();

    std::string display_;
    std::chrono::milliseconds timeLimit_;
    std::unique_ptr<Session> session_;
};

// Waits until the compositor has described every output it announced (a few round trips).
Status settleOutputs(WaylandConnection& connection, const OutputTracker& outputs,
                     Clock::time_point deadline, const std::string& timeoutMessage);

}  // namespace kb::services::wayland
