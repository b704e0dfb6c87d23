/*
 * Wraps one libwayland client display with connecting, error reporting and event dispatch bounded
 * by a deadline. connect opens the socket, and dispatchUntil runs the prepare-read, flush, poll
 * and read cycle until a condition holds or time runs out. roundtrip builds on dispatchUntil with
 * a sync callback. broken and failure read the display's lasting error, which lets callers tell a
 * dead connection from a timeout.
 */
#include "services/wayland/wayland_connection.h"

#include <poll.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kb::services::wayland {

std::string secondsText(std::chrono::milliseconds limit) {
    // Rounds to the nearest tenth: 2549 ms gives 25 tenths, shown as "2.5 s", and 2960 ms gives
    // 30, shown as "3 s" with no decimal.
    const auto tenths = (limit.count() + 50) / 100;
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10) text += "." + std::to_string(tenths % 10);
    return text + " s";
}

Result<std::unique_ptr<WaylandConnection>> WaylandConnection::connect(
    const std::string& displayName) {
    // An unset or empty $WAYLAND_DISPLAY fails here, before any connection is tried.
    if (displayName.empty()) {
        const char* env = std::getenv("WAYLAND_DISPLAY");
        if (!env || !*env)
            return fail("Could not connect to the Wayland compositor: WAYLAND_DISPLAY is not set");
    }
    wl_display* display = wl_display_connect(displayName.empty() ? nullptr : displayName.c_str());
    if (!display) {
        return fail(std::string("Could not connect to the Wayland compositor: ") +
                    std::strerror(errno));
    }
    // The constructor is private, so a WaylandConnection only exists with a display that
    // connected.
    return std::unique_ptr<WaylandConnection>(new WaylandConnection(display));
}

WaylandConnection::~WaylandConnection() {
    if (display_) wl_display_disconnect(display_);
}

bool WaylandConnection::broken() const {
    return wl_display_get_error(display_) != 0;
}

std::string WaylandConnection::failure() const {
    // The display's error stays set once the connection fails, so this can be asked after the
    // failing call has returned.
    const int error = wl_display_get_error(display_);
    if (error == 0) return "no failure";
    // EPROTO means the compositor raised a protocol error, and its code and the object's interface
    // say more than the errno text.
    if (error == EPROTO) {
        const wl_interface* interface = nullptr;
        std::uint32_t id = 0;
        const std::uint32_t code = wl_display_get_protocol_error(display_, &interface, &id);
        return std::string("the compositor reported protocol error ") + std::to_string(code) +
               " on " + (interface ? interface->name : "an unknown object");
    }
    return std::string("the connection to the compositor was lost: ") + std::strerror(error);
}

Status WaylandConnection::dispatchUntil(const std::function<bool()>& done,
                                        Clock::time_point deadline,
                                        const std::string& timeoutMessage) {
    const auto lost = [this]() -> Status { return fail(failure()); };
    while (true) {
        // Events already queued are handled first, so done() sees their effects before any wait.
        if (wl_display_dispatch_pending(display_) < 0) return lost();
        if (done()) return {};
        // The queue is empty here, so prepare_read succeeds: events are read only
        // through it, never behind the back of the queue.
        while (wl_display_prepare_read(display_) != 0) {
            // prepare_read refuses while the queue holds events, so they are dispatched and the
            // read is tried again.
            if (wl_display_dispatch_pending(display_) < 0) return lost();
        }
        // Handlers run by the loop above may have met the condition, and the prepared read must
        // then be cancelled before returning.
        if (done()) {
            wl_display_cancel_read(display_);
            return {};
        }
        // Requests go out before waiting; a full socket is waited on like the reply.
        short events = POLLIN;
        // EAGAIN means the socket buffer is full. POLLOUT is added so the wait also ends when the
        // buffer drains, and the next pass flushes the rest.
        if (wl_display_flush(display_) < 0) {
            if (errno != EAGAIN) {
                wl_display_cancel_read(display_);
                return lost();
            }
            events |= POLLOUT;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // This is checked after flushing, so queued requests are still sent when the deadline has
        // passed. Every way out after prepare_read either reads or cancels.
        if (left.count() <= 0) {
            wl_display_cancel_read(display_);
            return fail(timeoutMessage);
        }
        pollfd fd{wl_display_get_fd(display_), events, 0};
        // poll takes whole milliseconds. On a timeout it returns 0, the read is cancelled, and the
        // next pass fails with timeoutMessage.
        const int ready = poll(&fd, 1, int(left.count()));
        // EINTR is not a failure: it falls through to the cancel below, and the loop retries with
        // the time left.
        if (ready < 0 && errno != EINTR) {
            wl_display_cancel_read(display_);
            return lost();
        }
        // When only POLLOUT is set, the socket has drained: the read is cancelled and the next
        // pass flushes again.
        if (ready > 0 && (fd.revents & (POLLIN | POLLERR | POLLHUP))) {
            // read_events queues what arrived, and the next pass dispatches it.
            if (wl_display_read_events(display_) < 0) return lost();
        } else {
            wl_display_cancel_read(display_);
        }
    }
}

Status WaylandConnection::roundtrip(Clock::time_point deadline, const std::string& timeoutMessage) {
    bool synced = false;
    // The compositor answers the sync after all earlier requests, so its done event marks that
    // point.
    wl_callback* callback = wl_display_sync(display_);
    static const wl_callback_listener kListener = {
        [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }};
    wl_callback_add_listener(callback, &kListener, &synced);
    Status status = dispatchUntil([&synced] { return synced; }, deadline, timeoutMessage);
    // The callback is destroyed on success and on failure alike, before `synced`, which the
    // listener writes through, goes out of scope.
    wl_callback_destroy(callback);
    return status;
}

}  // namespace kb::services::wayland
