#include "shell/held_keys.h"

namespace kb::shell {

bool HeldKeys::press(std::uint32_t key, KeyTime time) {
    auto [it, added] = keys_.try_emplace(key);
    Key& k = it->second;
    // Unsigned difference: right across the wrap of the clock.
    const std::uint32_t since = time - k.last;
    const bool repeat = !added && (k.down ? since < kForgetAfterMs : since == 0);
    k.down = true;
    k.last = time;
    return !repeat;
}

void HeldKeys::release(std::uint32_t key, KeyTime time) {
    Key& k = keys_[key];
    k.down = false;
    k.last = time;
}

}  // namespace kb::shell
