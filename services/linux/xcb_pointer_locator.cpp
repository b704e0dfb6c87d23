/*
 * Reports where the pointer is on the root window of the chosen X screen, over one xcb connection
 * that is opened on first use. locate calls connect first, which keeps a connection with no error
 * or else opens a new one and finds the root window of the screen number that xcb_connect
 * reported. A pointer query that gets no reply drops the connection, so the next call reconnects.
 */
#include "services/linux/xcb_pointer_locator.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace kb::services {

XcbPointerLocator::XcbPointerLocator(std::string display) : display_(std::move(display)) {}

XcbPointerLocator::~XcbPointerLocator() {
    disconnect();
}

void XcbPointerLocator::disconnect() {
    if (conn_) xcb_disconnect(conn_);
    conn_ = nullptr;
}

Status XcbPointerLocator::connect() {
    if (conn_ && !xcb_connection_has_error(conn_)) return {};
    disconnect();
    int screenNumber = 0;
    conn_ = xcb_connect(display_.empty() ? nullptr : display_.c_str(), &screenNumber);
    if (xcb_connection_has_error(conn_)) {
        disconnect();
        return fail("Could not connect to the X server");
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn_));
    // Steps the roots iterator once per screen number, so screen 1 takes one step; a number past
    // the last screen leaves rem at 0 and the call fails.
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) {
        disconnect();
        return fail("The X server has no such screen");
    }
    root_ = it.data->root;
    return {};
}

Result<std::optional<DesktopPoint>> XcbPointerLocator::locate() {
    if (Status s = connect(); !s) return std::move(s).takeError();
    xcb_generic_error_t* error = nullptr;
    std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> reply(
        xcb_query_pointer_reply(conn_, xcb_query_pointer(conn_, root_), &error), &std::free);
    // Only the missing reply is reported, never the error's detail; the error is freed whether or
    // not one was set.
    std::free(error);
    if (!reply) {
        disconnect();  // the next call starts afresh
        return fail("The X server did not say where the pointer is");
    }
    // The pointer is on another X screen: nothing of this one holds it.
    if (!reply->same_screen) return std::optional<DesktopPoint>();
    return std::optional<DesktopPoint>(DesktopPoint{reply->root_x, reply->root_y});
}

std::unique_ptr<PointerLocator> makePlatformPointerLocator() {
    return std::make_unique<XcbPointerLocator>();
}

}  // namespace kb::services
