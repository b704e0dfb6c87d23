/*
 * Checks HeldKeys, which tells a fresh key press from auto-repeat: press returns true when a press
 * counts as fresh, and release ends a hold. heldKey imitates both forms of X auto-repeat, and
 * freshPresses replays events in order and keeps the times of presses counted as fresh. The cases
 * cover both repeat forms, a quick press after a release, keys tracked apart, a lost release
 * forgotten after kForgetAfterMs, and time stamps that wrap.
 */
#include "shell/held_keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace kb::shell {
namespace {

constexpr std::uint32_t kPrint = 107;
constexpr std::uint32_t kLetterD = 40;

enum class Kind { Press, Release };
struct KeyEvent {
    Kind kind;
    std::uint32_t key;
    KeyTime time;
};

// X's default auto-repeat: the first repeat 660 ms after the press, then one every 40 ms.
// With detectable auto-repeat a repeat is a press alone; without, a release and a press
// with the same time stamp.
std::vector<KeyEvent> heldKey(std::uint32_t key, KeyTime down, KeyTime up, bool detectable) {
    std::vector<KeyEvent> events{{Kind::Press, key, down}};
    // For example, down 10'000 and up 12'000 give repeats at 10'660, 10'700 … 11'980, which is 34
    // repeats, none of which may count.
    for (KeyTime t = down + 660; t < up; t += 40) {
        if (!detectable) events.push_back({Kind::Release, key, t});
        events.push_back({Kind::Press, key, t});
    }
    events.push_back({Kind::Release, key, up});
    return events;
}

std::vector<KeyTime> freshPresses(HeldKeys& keys, const std::vector<KeyEvent>& events) {
    std::vector<KeyTime> fresh;
    for (const KeyEvent& e : events) {
        if (e.kind == Kind::Release)
            keys.release(e.key, e.time);
        else if (keys.press(e.key, e.time))
            fresh.push_back(e.time);
    }
    return fresh;
}

TEST(HeldKeys, aKeyHeldForTwoSecondsIsOnePressWithEitherFormOfAutoRepeat) {
    for (bool detectable : {true, false}) {
        HeldKeys keys;
        EXPECT_EQ(freshPresses(keys, heldKey(kPrint, 10'000, 12'000, detectable)),
                  (std::vector<KeyTime>{10'000}))
            << (detectable ? "detectable" : "plain") << " auto-repeat";
    }
}

TEST(HeldKeys, aPressAfterTheReleaseIsFreshEvenAMomentLater) {
    for (bool detectable : {true, false}) {
        HeldKeys keys;
        auto events = heldKey(kPrint, 10'000, 11'000, detectable);
        // In the plain form a repeat is a release and a press with equal times. This press comes 1
        // ms after the release at 11'000, so it must count.
        events.push_back({Kind::Press, kPrint, 11'001});
        events.push_back({Kind::Release, kPrint, 11'080});
        EXPECT_EQ(freshPresses(keys, events), (std::vector<KeyTime>{10'000, 11'001}));
    }
}

TEST(HeldKeys, keysAreTrackedApart) {
    HeldKeys keys;
    EXPECT_TRUE(keys.press(kLetterD, 100));
    EXPECT_TRUE(keys.press(kPrint, 150));
    // kLetterD is still held, so this is a repeat. kPrint at 810 is also a repeat, even though
    // another key was released in between.
    EXPECT_FALSE(keys.press(kLetterD, 760));
    keys.release(kLetterD, 800);
    EXPECT_FALSE(keys.press(kPrint, 810));
    EXPECT_TRUE(keys.press(kLetterD, 900));
}

TEST(HeldKeys, aKeyWhoseReleaseWasLostCountsAgainAfterAQuietSpell) {
    HeldKeys keys;
    EXPECT_TRUE(keys.press(kPrint, 1000));
    // A gap of exactly kForgetAfterMs is already enough, so the bound is inclusive.
    EXPECT_TRUE(keys.press(kPrint, 1000 + HeldKeys::kForgetAfterMs));
}

TEST(HeldKeys, repeatsAreRecognisedAcrossTheWrapOfTheClock) {
    HeldKeys keys;
    // The 2000 ms hold starts just below the top of the clock's range, so the later repeats and
    // the release carry wrapped, smaller time stamps. Only the first press may count.
    const KeyTime nearWrap = 0xFFFF'FF00u;
    EXPECT_EQ(freshPresses(keys, heldKey(kPrint, nearWrap, nearWrap + 2000, false)),
              (std::vector<KeyTime>{nearWrap}));
}

}  // namespace
}  // namespace kb::shell
