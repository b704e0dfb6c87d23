#pragma once

#include <cstdint>
#include <map>

namespace kb::shell {

// The time stamp of a key event as the system gives it: milliseconds of the X server's
// clock, or of GetTickCount on Windows. It wraps after 2^32 ms.
using KeyTime = std::uint32_t;

// Tells the first press of a key from the auto-repeats that follow while it is held, so
// that a held key is one press until it is released. Both forms of auto-repeat count as
// repeats: further presses without a release (X with detectable auto-repeat, Windows),
// and release/press pairs that share one time stamp (X's plain auto-repeat).
// Not thread-safe: one instance per thread that sees key events.
class HeldKeys {
  public:
    // A key whose last event is this old is taken as released: auto-repeat comes every
    // few tens of milliseconds, so a key quiet for this long lost its release somewhere.
    static constexpr std::uint32_t kForgetAfterMs = 5000;

    // True for a fresh press, false for an auto-repeat of a key still held.
    bool press(std::uint32_t key, KeyTime time);
    void release(std::uint32_t key, KeyTime time);

  private:
    struct Key {
        bool down = false;
        KeyTime last = 0;  // time of its last press, repeat or release
    };
    std::map<std::uint32_t, Key> keys_;
};

}  // namespace kb::shell
