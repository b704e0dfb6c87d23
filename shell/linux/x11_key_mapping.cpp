/*
 * Turns the raw values of a key event into what the capture hook's rules match on. resolveKeysym
 * picks the keysym a key reads under the lock state, virtualKeyForKeysym looks it up in the rules'
 * table, and hookModifiers pulls the Control, Shift and Alt flags from the state bits.
 */
#include "shell/linux/x11_key_mapping.h"

namespace kb::shell::x11 {

namespace {

bool isKeypadKeysym(std::uint32_t sym) {
    return (sym >= 0xff80 && sym <= 0xffbd) || (sym >= 0x11000000 && sym <= 0x1100ffff);
}

}  // namespace

std::uint32_t resolveKeysym(std::uint32_t level0, std::uint32_t level1, bool numLock, bool shift) {
    // Num Lock and Shift cancel out. With a second keysym in the checked ranges, Num Lock on and
    // Shift off gives true != false, so the second keysym is read; with both on, the first is
    // read.
    if (level1 != 0 && isKeypadKeysym(level1) && numLock != shift) return level1;
    // A key whose first column is empty falls back to its second one, which may itself be 0.
    return level0 != 0 ? level0 : level1;
}

std::optional<std::uint32_t> virtualKeyForKeysym(std::uint32_t sym) {
    switch (sym) {
        case keysym::kPrint:
            return vk::kSnapshot;
        case keysym::kKp5:
            return vk::kNumpad5;
        case keysym::kKpBegin:
            return vk::kClear;
        default:
            return std::nullopt;
    }
}

HookModifiers hookModifiers(std::uint16_t state, std::uint16_t altMask) {
    return {(state & mask::kControl) != 0, (state & mask::kShift) != 0,
            altMask != 0 && (state & altMask) != 0};
}

}  // namespace kb::shell::x11
