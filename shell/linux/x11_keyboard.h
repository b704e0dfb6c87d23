#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace kb::shell::x11 {

// The server's core keyboard map, read once.
class KeyboardMap {
  public:
    static std::optional<KeyboardMap> read(xcb_connection_t* connection);

    // The keysym in `column` of the key, 0 when there is none.
    std::uint32_t keysym(xcb_keycode_t keycode, int column) const;
    // The first key that carries the keysym in its first two columns.
    std::optional<xcb_keycode_t> keycodeFor(std::uint32_t keysym) const;

  private:
    xcb_keycode_t minKeycode_ = 0;
    int perKeycode_ = 0;
    std::vector<std::uint32_t> keysyms_;
};

// Modifier bits of the keys that are no fixed core modifier, from the modifier map.
struct ModifierMasks {
    std::uint16_t numLock = 0;
    std::uint16_t alt = 0;
};
ModifierMasks readModifierMasks(xcb_connection_t* connection, const KeyboardMap& map);

}  // namespace kb::shell::x11
