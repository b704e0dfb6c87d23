#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "codec/result.h"
#include "shell/held_keys.h"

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

// Applies the rules to one key event and sends the capture signal, stamped with the
// event's time, when they say so. Called on the hook thread; answers whether the key is
// swallowed. An auto-repeat of a key held down (`repeat`) is swallowed like its press but
// sends nothing, so a held key is one press.
bool applyCaptureHookRules(std::uint32_t virtualKey, HookModifiers modifiers, bool keyDown,
                           bool repeat, KeyTime time);

// Sends one capture signal when the process-wide sending end is set; nothing otherwise.
void sendCaptureSignal(KeyTime time);

using WriteError = std::function<void(const std::string& line)>;

// The platform's capture key hook.
class PlatformCaptureHook {
  public:
    virtual ~PlatformCaptureHook() = default;
    // Runs the hook loop on the calling thread until stop(), or reports on standard error
    // why the hook could not be installed and returns.
    virtual void run(const WriteError& writeError) = 0;
    // Makes run() return soon. Any thread; before, during or after run().
    virtual void stop() = 0;
};

// The X11 RECORD listener or the Windows low-level keyboard hook.
std::unique_ptr<PlatformCaptureHook> makePlatformCaptureHook();

class SignalChannel;

// The capture signal with its two threads, which it owns: the signal thread calls the
// trigger once per signal, in order; the hook thread runs the platform hook. stop(), and
// the destructor, end both threads and join them.
class CaptureHook {
  public:
    using Trigger = std::function<void(KeyTime time)>;
    CaptureHook(Trigger trigger, std::unique_ptr<PlatformCaptureHook> hook, WriteError writeError);
    ~CaptureHook();
    CaptureHook(const CaptureHook&) = delete;
    CaptureHook& operator=(const CaptureHook&) = delete;

    // Creates the capture signal, puts its sending end into the process-wide slot and
    // starts both threads. While another hook holds the slot it starts nothing. Fails only
    // when a thread cannot be started.
    Status install();
    void stop();

  private:
    Trigger trigger_;
    std::unique_ptr<PlatformCaptureHook> hook_;
    WriteError writeError_;
    std::shared_ptr<SignalChannel> channel_;
    std::thread signalThread_;
    std::thread hookThread_;
};

}  // namespace kb::shell
