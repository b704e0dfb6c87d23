/*
 * Keeps track of a compositor's outputs through the registry and turns each into an
 * OutputDescription. Registry events feed OutputTracker, which binds every wl_output and, once the
 * xdg-output manager is known, an xdg-output for each. The listeners fill in one TrackedOutput per
 * global. settleOutputs runs round trips until every output is settled. WaylandOutputList keeps
 * one connection and its tracker across calls, reconnecting once when it breaks, and returns the
 * described outputs in layout order.
 */
#include "services/wayland/wayland_outputs.h"

#include <wayland-client.h>

#include <algorithm>
#include <string_view>

#include "xdg-output-unstable-v1-client.h"

namespace kb::services::wayland {

// One bound wl_output global, with what its events and its xdg-output have said so far. It is held
// through unique_ptr, so its address, given to both listeners, stays fixed as the vector grows.
struct TrackedOutput {
    std::uint32_t globalName = 0;
    std::uint32_t version = 0;
    wl_output* output = nullptr;
    zxdg_output_v1* xdg = nullptr;
    OutputDescription description;
    std::int32_t wlX = 0;
    std::int32_t wlY = 0;
    // The wl_output scale, used only to derive a logical size when xdg-output gave none.
    std::int32_t scale = 1;
    bool hasMode = false;
    bool hasLogicalPosition = false;
    bool hasLogicalSize = false;

    // The xdg-output goes first, as it was made for this wl_output. wl_output_release exists only
    // from version 3, and older bindings have only the local destroy.
    ~TrackedOutput() {
        if (xdg) zxdg_output_v1_destroy(xdg);
        if (output) {
            if (version >= WL_OUTPUT_RELEASE_SINCE_VERSION)
                wl_output_release(output);
            else
                wl_output_destroy(output);
        }
    }

    // Without an xdg object, the mode is all there is to wait for.
    bool settled() const { return hasMode && (!xdg || (hasLogicalPosition && hasLogicalSize)); }

    // The layout position and size as the compositor's logical space has them; without
    // xdg-output, the wl_output position and the mode divided by the whole scale.
    OutputDescription describe() const {
        OutputDescription d = description;
        if (!hasLogicalPosition) {
            d.x = wlX;
            d.y = wlY;
        }
        if (!hasLogicalSize) {
            const PictureSize turned =
                orientedSize(std::uint32_t(d.modeWidth), std::uint32_t(d.modeHeight), d.transform);
            // Example: a 3840 x 2160 mode at scale 2 gives 1920 x 1080, and with transform 1 it
            // gives 1080 x 1920. The division truncates, and a scale below 1 counts as 1.
            d.logicalWidth = std::int32_t(turned.width) / std::max(1, scale);
            d.logicalHeight = std::int32_t(turned.height) / std::max(1, scale);
        }
        return d;
    }
};

namespace {

const wl_output_listener kOutputListener = {
    [](void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t,
       std::int32_t, const char*, const char*, std::int32_t transform) {
        // The geometry event: only position and transform are kept, and physical size, subpixel,
        // make and model are dropped.
        auto* o = static_cast<TrackedOutput*>(data);
        o->wlX = x;
        o->wlY = y;
        o->description.transform = transform;
    },
    [](void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
       std::int32_t) {
        // Only the current mode counts; the other advertised modes would overwrite the size.
        if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
        auto* o = static_cast<TrackedOutput*>(data);
        o->description.modeWidth = width;
        o->description.modeHeight = height;
        o->hasMode = true;
    },
    [](void*, wl_output*) {},
    [](void* data, wl_output*, std::int32_t factor) {
        static_cast<TrackedOutput*>(data)->scale = factor;
    },
    [](void* data, wl_output*, const char* name) {
        auto* o = static_cast<TrackedOutput*>(data);
        // The xdg-output name always overwrites, and this one only fills an empty name, so the
        // xdg-output name wins whichever arrives first.
        if (o->description.name.empty()) o->description.name = name;
    },
    [](void*, wl_output*, const char*) {},
};

const zxdg_output_v1_listener kXdgOutputListener = {
    [](void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
        auto* o = static_cast<TrackedOutput*>(data);
        // The xdg-output logical position; once set, describe() uses it instead of the wl_output
        // position.
        o->description.x = x;
        o->description.y = y;
        o->hasLogicalPosition = true;
    },
    [](void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
        auto* o = static_cast<TrackedOutput*>(data);
        o->description.logicalWidth = width;
        o->description.logicalHeight = height;
        o->hasLogicalSize = true;
    },
    [](void*, zxdg_output_v1*) {},
    [](void* data, zxdg_output_v1*, const char* name) {
        static_cast<TrackedOutput*>(data)->description.name = name;
    },
    [](void*, zxdg_output_v1*, const char*) {},
};

}  // namespace

OutputTracker::OutputTracker() = default;

OutputTracker::~OutputTracker() {
    // The outputs, and with them their xdg-outputs, are destroyed before the manager that made
    // those xdg-outputs.
    outputs_.clear();
    if (xdgManager_) zxdg_output_manager_v1_destroy(xdgManager_);
}

void OutputTracker::watch(TrackedOutput& o) {
    // Called from both branches of addGlobal, so each output gets one xdg-output whether the
    // manager is announced before or after it.
    if (xdgManager_ && !o.xdg) {
        o.xdg = zxdg_output_manager_v1_get_xdg_output(xdgManager_, o.output);
        zxdg_output_v1_add_listener(o.xdg, &kXdgOutputListener, &o);
    }
}

bool OutputTracker::addGlobal(wl_registry* registry, std::uint32_t name, const char* interface,
                              std::uint32_t version) {
    const std::string_view which(interface);
    if (which == zxdg_output_manager_v1_interface.name) {
        xdgManager_ = static_cast<zxdg_output_manager_v1*>(wl_registry_bind(
            registry, name, &zxdg_output_manager_v1_interface, std::min(version, 3u)));
        // Outputs announced before the manager get their xdg-output now.
        for (auto& o : outputs_) watch(*o);
        return true;
    }
    if (which == wl_output_interface.name) {
        auto o = std::make_unique<TrackedOutput>();
        o->globalName = name;
        o->version = std::min(version, 4u);
        o->output = static_cast<wl_output*>(
            wl_registry_bind(registry, name, &wl_output_interface, o->version));
        wl_output_add_listener(o->output, &kOutputListener, o.get());
        watch(*o);
        outputs_.push_back(std::move(o));
        return true;
    }
    return false;
}

void OutputTracker::removeGlobal(std::uint32_t name) {
    // Called on global_remove. Erasing runs the destructor, which releases the proxies. A name
    // that is not an output matches nothing.
    std::erase_if(outputs_, [name](const auto& o) { return o->globalName == name; });
}

bool OutputTracker::settled() const {
    return std::all_of(outputs_.begin(), outputs_.end(),
                       [](const auto& o) { return o->settled(); });
}

std::vector<std::pair<OutputDescription, wl_output*>> OutputTracker::described() const {
    std::vector<std::pair<OutputDescription, wl_output*>> out;
    for (const auto& o : outputs_) {
        // Outputs without a positive current mode are left out, so an output that never told its
        // mode does not reach the caller.
        if (o->hasMode && o->description.modeWidth > 0 && o->description.modeHeight > 0)
            out.emplace_back(o->describe(), o->output);
    }
    return out;
}

Status settleOutputs(WaylandConnection& connection, const OutputTracker& outputs,
                     Clock::time_point deadline, const std::string& timeoutMessage) {
    // The first round trip announces the globals, the second their descriptions, a third
    // the xdg-output answers of outputs bound late.
    for (int i = 0; i < 3; ++i) {
        // All round trips share the one deadline, so together they stay within the caller's limit.
        if (Status s = connection.roundtrip(deadline, timeoutMessage); !s) return s;
        if (outputs.settled()) break;
    }
    // Success is returned even if something is still unsettled after the third trip; described()
    // then drops outputs that have no mode.
    return {};
}

struct WaylandOutputList::Session {
    // Declared first, so it is destroyed last, after the destructor has freed the registry and the
    // tracker has freed its proxies.
    std::unique_ptr<WaylandConnection> connection;
    wl_registry* registry = nullptr;
    OutputTracker outputs;

    ~Session() {
        if (registry) wl_registry_destroy(registry);
    }
};

namespace {

// The data pointer is the Session's tracker. The Session lives on the heap, so that address holds
// for the connection's life.
const wl_registry_listener kListRegistryListener = {
    [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
       std::uint32_t version) {
        static_cast<OutputTracker*>(data)->addGlobal(registry, name, interface, version);
    },
    [](void* data, wl_registry*, std::uint32_t name) {
        static_cast<OutputTracker*>(data)->removeGlobal(name);
    },
};

}  // namespace

WaylandOutputList::WaylandOutputList(std::string display, std::chrono::milliseconds timeLimit)
    : display_(std::move(display)), timeLimit_(timeLimit) {}

WaylandOutputList::~WaylandOutputList() = default;

Result<WaylandOutputList::Session*> WaylandOutputList::session() {
    // A live session is reused. A broken one is dropped, with its proxies, before a new connection
    // is made.
    if (session_ && !session_->connection->broken()) return session_.get();
    session_.reset();
    auto connection = WaylandConnection::connect(display_);
    if (!connection) return std::move(connection).takeError();
    auto made = std::make_unique<Session>();
    made->connection = std::move(*connection);
    // The globals arrive only once settleOutputs runs its first round trip.
    made->registry = wl_display_get_registry(made->connection->display());
    wl_registry_add_listener(made->registry, &kListRegistryListener, &made->outputs);
    session_ = std::move(made);
    return session_.get();
}

Result<std::vector<OutputDescription>> WaylandOutputList::outputs() {
    // With the default 3000 ms, this reads "the compositor did not answer within 3 s".
    const std::string noAnswer = "the compositor did not answer within " + secondsText(timeLimit_);
    // A compositor that restarted costs one more connection rather than a failed call.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto current = session();
        if (!current) return std::move(current).takeError();
        Session& s = **current;
        Status settled =
            settleOutputs(*s.connection, s.outputs, Clock::now() + timeLimit_, noAnswer);
        if (!settled) {
            // Only a broken connection earns the second attempt, whose session() call reconnects.
            // A timeout on a live connection fails at once.
            if (s.connection->broken() && attempt == 0) continue;
            return std::move(settled).takeError();
        }
        std::vector<OutputDescription> described;
        // described() is in announcement order, and orderOutputs sorts by position so the result
        // does not depend on that order.
        for (auto& [description, output] : s.outputs.described()) described.push_back(description);
        orderOutputs(described);
        return described;
    }
    return fail("the connection to the compositor was lost");
}

}  // namespace kb::services::wayland
