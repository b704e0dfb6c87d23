// A pointer for a headless compositor whose seat has none: a zwlr_virtual_pointer_v1
// device driven by lines on standard input, in layout coordinates of the compositor.
//   kb-wl-pointer LAYOUT-WIDTH LAYOUT-HEIGHT
//   lines: "move X Y", "press", "release", "click", "sleep MS", "sync"
// Each line is carried out before the next is read; "sync" prints "ok" once the
// compositor has taken everything before it.
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "wlr-virtual-pointer-unstable-v1-client.h"

namespace {

// Only the first seat advertised is kept.
wl_seat* seat = nullptr;
zwlr_virtual_pointer_manager_v1* manager = nullptr;

void global(void*, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t) {
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat) {
        seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
        manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    }
}

void globalRemove(void*, wl_registry*, std::uint32_t) {}

// Milliseconds on the steady clock, cut to the 32 bits the event time field holds.
std::uint32_t now() {
    return std::uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s LAYOUT-WIDTH LAYOUT-HEIGHT\n", argv[0]);
        return 2;
    }
    // atoi gives 0 for text that is not a number; these sizes scale every move.
    const std::uint32_t width = std::uint32_t(std::atoi(argv[1]));
    const std::uint32_t height = std::uint32_t(std::atoi(argv[2]));
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "no compositor\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_listener listener{};
    listener.global = global;
    listener.global_remove = globalRemove;
    wl_registry_add_listener(registry, &listener, nullptr);
    wl_display_roundtrip(display);
    if (!manager) {
        std::fprintf(stderr, "the compositor offers no virtual pointer\n");
        return 1;
    }
    zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, seat);
    // The roundtrip makes sure the device exists on the compositor side before the first command
    // is read.
    wl_display_roundtrip(display);

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string verb;
        in >> verb;
        // e.g. "move 12.5 40" on a 1920x1080 layout sends 1250 of 192000 and 4000 of 108000, the
        // same fractions of the layout.
        if (verb == "move") {
            double x = 0, y = 0;
            in >> x >> y;
            // Hundredths of a pixel, so that fractional layout points can be named.
            zwlr_virtual_pointer_v1_motion_absolute(pointer, now(), std::uint32_t(x * 100),
                                                    std::uint32_t(y * 100), width * 100,
                                                    height * 100);
            // A frame follows each event so the compositor takes it as one complete pointer event.
            zwlr_virtual_pointer_v1_frame(pointer);
        } else if (verb == "press" || verb == "release" || verb == "click") {
            // click sends a press and then a release, each in its own frame; press and release
            // send only their half.
            if (verb != "release") {
                zwlr_virtual_pointer_v1_button(pointer, now(), BTN_LEFT,
                                               WL_POINTER_BUTTON_STATE_PRESSED);
                zwlr_virtual_pointer_v1_frame(pointer);
            }
            if (verb != "press") {
                zwlr_virtual_pointer_v1_button(pointer, now(), BTN_LEFT,
                                               WL_POINTER_BUTTON_STATE_RELEASED);
                zwlr_virtual_pointer_v1_frame(pointer);
            }
        } else if (verb == "sleep") {
            int ms = 0;
            in >> ms;
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        } else if (verb == "sync") {
            // The roundtrip flushes and waits until the compositor has processed every request so
            // far. continue skips the flush below, which the roundtrip has already done.
            wl_display_roundtrip(display);
            std::cout << "ok" << std::endl;
            continue;
        } else if (!verb.empty()) {
            // Unknown verbs are reported and skipped; empty lines are ignored.
            std::fprintf(stderr, "unknown: %s\n", line.c_str());
        }
        // Flushing after each line makes every command reach the compositor before the next line
        // is read.
        wl_display_flush(display);
    }
    // At end of input the device is destroyed, and a final roundtrip lets the compositor process
    // that before the disconnect.
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
