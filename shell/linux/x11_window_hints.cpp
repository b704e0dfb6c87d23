#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <cstring>

#include "shell/platform_window.h"

namespace kb::shell {

namespace {

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    free(reply);
    return atom;
}

}  // namespace

Status applySkipTaskbar(QWidget* window, bool on) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11) return {};  // not on X11 (offscreen tests): nothing to tell a taskbar
    xcb_connection_t* c = x11->connection();
    const auto wid = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t netWmState = internAtom(c, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = internAtom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t skipPager = internAtom(c, "_NET_WM_STATE_SKIP_PAGER");
    if (!netWmState || !skipTaskbar) return fail("The window manager hints are not available");

    if (window->isVisible()) {
        // A mapped window's state belongs to the window manager: ask it.
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = wid;
        event.type = netWmState;
        event.data.data32[0] = on ? 1 : 0;  // _NET_WM_STATE_ADD / _REMOVE
        event.data.data32[1] = skipTaskbar;
        event.data.data32[2] = skipPager;
        event.data.data32[3] = 1;  // source: application
        xcb_send_event(c, 0, screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&event));
    } else {
        // Before mapping, the property itself is read by the window manager; Qt keeps
        // states it does not know when it adds its own.
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, wid, netWmState, XCB_ATOM_ATOM, 0, 64), nullptr);
        std::vector<xcb_atom_t> atoms;
        if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
            auto* data = static_cast<xcb_atom_t*>(xcb_get_property_value(reply));
            atoms.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        free(reply);
        std::erase_if(atoms, [&](xcb_atom_t a) { return a == skipTaskbar || a == skipPager; });
        if (on) {
            atoms.push_back(skipTaskbar);
            atoms.push_back(skipPager);
        }
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, wid, netWmState, XCB_ATOM_ATOM, 32,
                            uint32_t(atoms.size()), atoms.data());
    }
    xcb_flush(c);
    return {};
}

Status applyPhysicalPosition(QWidget* window, int x, int y) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11) return {};  // not on X11: Qt's own placement stands
    xcb_connection_t* c = x11->connection();
    // A request like any client's: the window manager carries it out for a window it
    // manages, and the server for one it does not.
    const std::uint32_t at[] = {std::uint32_t(x), std::uint32_t(y)};
    xcb_configure_window(c, static_cast<xcb_window_t>(window->winId()),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, at);
    xcb_flush(c);
    return {};
}

}  // namespace kb::shell
