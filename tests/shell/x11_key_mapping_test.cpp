/*
 * Tests the X11 key helpers: choosing a keysym from a key's two columns given Num Lock and Shift,
 * mapping keysyms onto the virtual keys used by the capture rules, and reading Ctrl, Shift and Alt
 * from an event state.
 */
#include "shell/linux/x11_key_mapping.h"

#include <gtest/gtest.h>

namespace kb::shell {
namespace {

// Keypad 5 reads its second column, kKp5, when exactly one of Num Lock and Shift is on, and
// kKpBegin when both are on or neither is.
TEST(X11KeyMapping, keypadFiveReadsKpBeginAtLevelZeroAndKp5WithNumLockUnlessShiftIsHeld) {
    using namespace x11::keysym;
    struct Case {
        bool numLock;
        bool shift;
        std::uint32_t expected;
    };
    for (const Case& c : {Case{false, false, kKpBegin}, Case{true, false, kKp5},
                          Case{false, true, kKp5}, Case{true, true, kKpBegin}}) {
        EXPECT_EQ(x11::resolveKeysym(kKpBegin, kKp5, c.numLock, c.shift), c.expected)
            << "numLock " << c.numLock << " shift " << c.shift;
    }
    // Other keys read their first column: Print stays Print (not Sys_Req) with Shift.
    EXPECT_EQ(x11::resolveKeysym(kPrint, 0xff15, false, true), kPrint);
    // This is another pair outside the keypad, and even with both flags on the first column is
    // returned.
    EXPECT_EQ(x11::resolveKeysym(0x64, 0x44, true, true), 0x64u);
}

TEST(X11KeyMapping, mapsTheTableKeysOntoVirtualKeys) {
    using namespace x11::keysym;
    EXPECT_EQ(x11::virtualKeyForKeysym(kPrint), vk::kSnapshot);
    EXPECT_EQ(x11::virtualKeyForKeysym(kKp5), vk::kNumpad5);
    EXPECT_EQ(x11::virtualKeyForKeysym(kKpBegin), vk::kClear);
    // Keysyms outside the table, such as the digit 5 and D, give no virtual key.
    EXPECT_EQ(x11::virtualKeyForKeysym(k5), std::nullopt);
    EXPECT_EQ(x11::virtualKeyForKeysym(kD), std::nullopt);
}

TEST(X11KeyMapping, readsModifiersFromTheEventStateWithTheServersAltBit) {
    // Alt is whichever modifier bit the server assigns to it, passed as the second argument. Here
    // that bit is Mod1, so the Mod2 bit set in the state is not read as Alt.
    const std::uint16_t mod1 = 1 << 3, mod2 = 1 << 4;
    const HookModifiers m =
        x11::hookModifiers(x11::mask::kControl | x11::mask::kShift | mod2, mod1);
    EXPECT_TRUE(m.ctrl);
    EXPECT_TRUE(m.shift);
    EXPECT_FALSE(m.alt) << "Num Lock is no Alt";
    // The server's Alt bit alone in the state reads as Alt.
    EXPECT_TRUE(x11::hookModifiers(mod1, mod1).alt);
}

}  // namespace
}  // namespace kb::shell
