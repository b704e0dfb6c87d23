// kb-grab-keys: another X client that holds a key combination, as a desktop tool would.
// usage: kb-grab-keys [ctrl+][shift+][alt+]KEY   (KEY: d, 5, Print, KP_5)
// Grabs it on the root for every Caps Lock / Num Lock variant, prints "grabbed" and
// keeps the grab until it is killed.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Key names accepted on the command line, with their keysyms; any other name is refused.
static const struct {
    const char* name;
    xcb_keysym_t sym;
} keys[] = {{"d", 0x64}, {"5", 0x35}, {"Print", 0xff61}, {"KP_5", 0xffb5}};

// Returns the first keycode whose first or second keysym column holds sym, scanning the whole
// keycode range. It returns 0 when there is none or the mapping request fails; X keycodes never go
// below 8, so 0 cannot be a real key.
static xcb_keycode_t keycode_for(xcb_connection_t* c, xcb_keysym_t sym) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), NULL);
    if (!map) return 0;
    xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    xcb_keycode_t found = 0;
    // Only the first two columns are searched, so a keysym reachable only in a later column counts
    // as absent.
    for (int k = 0; k < count && !found; ++k)
        for (int col = 0; col < 2 && col < map->keysyms_per_keycode; ++col)
            if (syms[k * map->keysyms_per_keycode + col] == sym) {
                found = setup->min_keycode + k;
                break;
            }
    free(map);
    return found;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fputs("usage: kb-grab-keys [ctrl+][shift+][alt+]KEY\n", stderr);
        return 2;
    }
    uint16_t mods = 0;
    char* combo = argv[1];
    // Each '+' is overwritten with a terminator so the token before it can be compared. After the
    // loop, combo points at the key name; e.g. "ctrl+shift+d" sets Control and Shift and leaves
    // "d". Alt is taken as Mod1.
    for (char* plus; (plus = strchr(combo, '+')); combo = plus + 1) {
        *plus = 0;
        if (!strcmp(combo, "ctrl"))
            mods |= XCB_MOD_MASK_CONTROL;
        else if (!strcmp(combo, "shift"))
            mods |= XCB_MOD_MASK_SHIFT;
        else if (!strcmp(combo, "alt"))
            mods |= XCB_MOD_MASK_1;
        else {
            fprintf(stderr, "unknown modifier %s\n", combo);
            return 2;
        }
    }
    xcb_keysym_t sym = 0;
    for (size_t i = 0; i < sizeof keys / sizeof keys[0]; ++i)
        if (!strcmp(combo, keys[i].name)) sym = keys[i].sym;
    if (!sym) {
        fprintf(stderr, "unknown key %s\n", combo);
        return 2;
    }

    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fputs("cannot connect to the X server\n", stderr);
        return 1;
    }
    xcb_keycode_t keycode = keycode_for(c, sym);
    if (!keycode) {
        fputs("the keyboard has no such key\n", stderr);
        return 1;
    }
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Lock is Caps Lock and Mod2 is taken as Num Lock. A grab matches only an exact modifier
    // state, so all four combinations are grabbed.
    const uint16_t locks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                              XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
    for (int i = 0; i < 4; ++i) {
        // The checked request brings a refusal, such as another client already holding the grab,
        // back here instead of as an asynchronous error.
        xcb_generic_error_t* e =
            xcb_request_check(c, xcb_grab_key_checked(c, 0, root, mods | locks[i], keycode,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        if (e) {
            fprintf(stderr, "grab refused (error %d)\n", e->error_code);
            return 1;
        }
    }
    puts("grabbed");
    fflush(stdout);
    xcb_generic_event_t* event;
    while ((event = xcb_wait_for_event(c))) free(event);
    return 0;
}
