#pragma once

#include <cstdint>
#include <optional>

#include "shell/capture_hook.h"

namespace kb::shell::x11 {

namespace keysym {
inline constexpr std::uint32_t kPrint = 0xff61;
inline constexpr std::uint32_t kKpBegin = 0xff9d;
inline constexpr std::uint32_t kKp5 = 0xffb5;
inline constexpr std::uint32_t kNumLock = 0xff7f;
inline constexpr std::uint32_t kAltL = 0xffe9;
inline constexpr std::uint32_t kAltR = 0xffea;
inline constexpr std::uint32_t kD = 0x0064;
inline constexpr std::uint32_t k5 = 0x0035;
}  // namespace keysym

// Core modifier bits of an event's state field.
namespace mask {
inline constexpr std::uint16_t kShift = 1 << 0;
inline constexpr std::uint16_t kLock = 1 << 1;
inline constexpr std::uint16_t kControl = 1 << 2;
}  // namespace mask

// The keysym a key reads with the given lock state, from its first two core-map
// columns. Keypad keys read their second keysym when exactly one of Num Lock and Shift
// is on (keycode 84: KP_Begin, with Num Lock KP_5). Other keys read their first keysym,
// since the hook's rules, like virtual keys, name keys rather than characters.
std::uint32_t resolveKeysym(std::uint32_t level0, std::uint32_t level1, bool numLock, bool shift);

// The virtual key of the hook's rules table for a keysym, when the table knows it.
std::optional<std::uint32_t> virtualKeyForKeysym(std::uint32_t keysym);

// Modifier state of a key event's state field; `altMask` is the modifier bit that the
// server's modifier map gives the Alt keys.
HookModifiers hookModifiers(std::uint16_t state, std::uint16_t altMask);

}  // namespace kb::shell::x11
