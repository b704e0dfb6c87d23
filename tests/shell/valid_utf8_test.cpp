/*
 * Checks that validUtf8 returns well-formed UTF-8 unchanged and replaces invalid bytes with the
 * replacement character U+FFFD, in both cases by comparing a list of inputs with their expected
 * outputs.
 */
#include "shell/valid_utf8.h"

#include <gtest/gtest.h>

namespace kb::shell {
namespace {

TEST(ValidUtf8, keepsWellFormedTextAsItIs) {
    // The inputs include the empty string and a 10-byte string with an embedded NUL, built with an
    // explicit length so the NUL and the bytes after it stay in the input.
    for (std::string text : {std::string(), std::string("list_displays"),
                             std::string("Gr\xC3\xBC\xC3\x9F"
                                         "e \xE2\x82\xAC \xF0\x9F\x93\xB7"),
                             std::string("\xF4\x8F\xBF\xBF"), std::string("nul\0inside", 10)}) {
        EXPECT_EQ(validUtf8(text), text);
    }
}

TEST(ValidUtf8, replacesEachBadByteWithTheReplacementCharacter) {
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        const char* what;
        std::string in;
        std::string out;
    };
    // The expected outputs hold one replacement per byte of a rejected sequence, not one per
    // sequence. A rejected four-byte sequence yields four, a truncated prefix of two bytes yields
    // two, and a valid sequence right after a bad byte is kept.
    const Case cases[] = {
        {"a lone byte of Latin-1", "list_\xFF", "list_" + r},
        {"a stray continuation byte", "a\x80z", "a" + r + "z"},
        {"a truncated sequence at the end", "a\xE2\x82", "a" + r + r},
        {"a truncated sequence before ASCII", "\xE2\x82z", r + r + "z"},
        {"an overlong slash", "\xC0\xAF", r + r},
        {"an overlong three-byte form", "\xE0\x80\xAF", r + r + r},
        {"a surrogate", "\xED\xA0\x80", r + r + r},
        {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"valid text after a bad byte", "\xFF\xC3\xA9", r + "\xC3\xA9"},
    };
    for (const Case& c : cases) EXPECT_EQ(validUtf8(c.in), c.out) << c.what;
}

}  // namespace
}  // namespace kb::shell
