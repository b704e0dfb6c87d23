// kb-overlay-probe: the time from a capture trigger to the overlay being mapped, measured
// inside one process, so that starting tools (xdotool, date) is not counted.
// usage: kb-overlay-probe key KEY            sends KEY (Print, Escape) through XTEST
//        kb-overlay-probe run COMMAND [ARG...] starts a command (a peer's capture command)
// Prints the milliseconds from the trigger to the first window mapped on the root, with
// one decimal, or "none" when nothing is mapped within 10 s.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

const struct {
    const char* name;
    xcb_keysym_t sym;
} kKeys[] = {{"Print", 0xff61}, {"Escape", 0xff1b}};

xcb_keycode_t keycodeFor(xcb_connection_t* c, xcb_keysym_t sym) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr);
    if (!map) return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    xcb_keycode_t found = 0;
    for (int k = 0; k < count && !found; ++k) {
        for (int col = 0; col < map->keysyms_per_keycode && col < 2; ++col) {
            if (syms[k * map->keysyms_per_keycode + col] == sym) {
                found = xcb_keycode_t(setup->min_keycode + k);
                break;
            }
        }
    }
    std::free(map);
    return found;
}

// Waits for the first MapNotify of a child of the root; false after the limit.
bool waitForMap(xcb_connection_t* c, Clock::time_point limit) {
    while (Clock::now() < limit) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
            std::free(event);
            if (mapped) return true;
        }
        if (xcb_connection_has_error(c)) return false;
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(limit - Clock::now()).count();
        poll(&fd, 1, int(left > 0 ? left : 0));
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const bool key = argc == 3 && !std::strcmp(argv[1], "key");
    const bool run = argc >= 3 && !std::strcmp(argv[1], "run");
    if (!key && !run) {
        std::fputs("usage: kb-overlay-probe key KEY | run COMMAND [ARG...]\n", stderr);
        return 2;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fputs("cannot connect to the X server\n", stderr);
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_keycode_t keycode = 0;
    if (key) {
        for (const auto& k : kKeys)
            if (!std::strcmp(argv[2], k.name)) keycode = keycodeFor(c, k.sym);
        if (!keycode) {
            std::fprintf(stderr, "unknown key %s\n", argv[2]);
            return 2;
        }
    }
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    // A round trip, so that the selection is in force before the clock starts.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    const Clock::time_point start = Clock::now();
    if (key) {
        xcb_test_fake_input(c, XCB_KEY_PRESS, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(c);
    } else if (pid_t child = fork(); child == 0) {
        // The command outlives the probe (a peer's overlay waits for its Escape): it must
        // not hold the output that the caller reads the time from.
        if (const int null = open("/dev/null", O_WRONLY); null >= 0) {
            dup2(null, STDOUT_FILENO);
            close(null);
        }
        execvp(argv[2], argv + 2);
        _exit(127);
    } else if (child < 0) {
        std::perror("fork");
        return 1;
    }
    if (!waitForMap(c, start + std::chrono::seconds(10))) {
        std::puts("none");
        return 1;
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("%.1f\n", ms);
    xcb_disconnect(c);
    return 0;
}
