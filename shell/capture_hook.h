#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "codec/result.h"

namespace kb::shell {

// Windows virtual-key codes; the Linux hook maps its keysyms onto these.
namespace vk {
inline constexpr std::uint32_t kClear = 0x0C;
inline constexpr std::uint32_t kSnapshot = 0x2C;
inline constexpr std::uint32_t kNumpad5 = 0x65;
}  // namespace vk

struct HookModifiers {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
};

struct HookDecision {
    bool signal = false;   // send one capture signal
    bool swallow = false;  // keep the key from later hooks and the system
    bool operator==(const HookDecision&) const = default;
};

// The capture key hook's rules, shared by every back-end. Only key-downs are looked at.
HookDecision classifyHookKey(std::uint32_t virtualKey, HookModifiers modifiers, bool keyDown);

// Applies the rules to one key and sends the capture signal when they say so. Called on
// the hook thread; answers whether the key is swallowed.
bool applyCaptureHookRules(std::uint32_t virtualKey, HookModifiers modifiers, bool keyDown);

// Sends one capture signal when the process-wide sending end is set; nothing otherwise.
void sendCaptureSignal();

// The platform's hook loop: runs on the hook thread for the life of the process, or
// reports on standard error why it could not start and returns.
using WriteError = std::function<void(const std::string& line)>;
void runPlatformCaptureHook(const WriteError& writeError);

// Creates the capture signal and starts the signal thread (calling `triggerCapture`
// once per signal, in order) and the hook thread (running `runHook`). A second call
// starts nothing. Fails only when a thread cannot be started.
Status installCaptureHook(std::function<void()> triggerCapture, std::function<void()> runHook);

}  // namespace kb::shell
