/*
 * Copies the server's core keyboard map once, so that keysym lookups need no round trip per key
 * event. read fetches one row per keycode into a flat table. keysym indexes that table and
 * keycodeFor searches it. readModifierMasks needs a KeyboardMap that has already been read: it
 * resolves each keycode of the server's modifier map to find which modifier bits Num Lock and Alt
 * carry.
 */
#include "shell/linux/x11_keyboard.h"

#include <cstdlib>

#include "shell/linux/x11_key_mapping.h"

namespace kb::shell::x11 {

std::optional<KeyboardMap> KeyboardMap::read(xcb_connection_t* c) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(count)), nullptr);
    if (!reply) return std::nullopt;
    KeyboardMap map;
    map.minKeycode_ = setup->min_keycode;
    map.perKeycode_ = reply->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    map.keysyms_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply));
    // The XCB reply is malloc'd and owned by the caller, so it is freed only after the keysyms
    // have been copied out.
    std::free(reply);
    return map;
}

std::uint32_t KeyboardMap::keysym(xcb_keycode_t keycode, int column) const {
    if (keycode < minKeycode_ || column >= perKeycode_) return 0;
    // Rows are perKeycode_ wide. Example: with 4 keysyms per keycode and min keycode 8, keycode 10
    // column 1 is index 2*4+1 = 9.
    const size_t index = size_t(keycode - minKeycode_) * size_t(perKeycode_) + size_t(column);
    return index < keysyms_.size() ? keysyms_[index] : 0;
}

std::optional<xcb_keycode_t> KeyboardMap::keycodeFor(std::uint32_t sym) const {
    if (perKeycode_ == 0) return std::nullopt;
    const size_t keys = keysyms_.size() / size_t(perKeycode_);
    // The first column of every key is searched before any second column. A key that carries the
    // keysym unshifted therefore wins over a lower keycode that carries it only shifted.
    for (int column = 0; column < 2 && column < perKeycode_; ++column) {
        for (size_t k = 0; k < keys; ++k) {
            if (keysyms_[k * size_t(perKeycode_) + size_t(column)] == sym)
                return xcb_keycode_t(minKeycode_ + k);
        }
    }
    return std::nullopt;
}

ModifierMasks readModifierMasks(xcb_connection_t* c, const KeyboardMap& map) {
    ModifierMasks masks;
    xcb_get_modifier_mapping_reply_t* reply =
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
    if (!reply) return masks;
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(reply);
    const int perModifier = reply->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            // The reply holds perModifier keycode slots for each of the eight modifiers in turn,
            // with 0 in unused slots. A modifier's index is also its bit in an event's state.
            const xcb_keycode_t keycode = keycodes[modifier * perModifier + i];
            if (keycode == 0) continue;
            // Only column 0 is checked, so the bit is set by a key whose unshifted keysym is Num
            // Lock or Alt.
            const std::uint32_t sym = map.keysym(keycode, 0);
            if (sym == keysym::kNumLock) masks.numLock |= std::uint16_t(1u << modifier);
            if (sym == keysym::kAltL || sym == keysym::kAltR)
                masks.alt |= std::uint16_t(1u << modifier);
        }
    }
    std::free(reply);
    return masks;
}

}  // namespace kb::shell::x11
