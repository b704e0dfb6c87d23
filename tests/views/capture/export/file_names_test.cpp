/*
 * Tests the naming of exported files. fileName builds a prefix, a cleaned kind, the date and time,
 * a zero-padded sequence number and a cleaned extension. nextFileSequence reads the stored
 * counter, advances it and writes it back before returning. suggestFileName combines the two with
 * the current local time.
 */
#include "views/capture/export/file_names.h"

#include <gtest/gtest.h>

#include <regex>

#include "views/common/local_store.h"
#include "views/common/store_keys.h"

namespace kb::views::capture {
namespace {

// Year, month, day, hour, minute, second, as the expected "2025-03-07_09-05-02" shows. It is fixed
// so the names are predictable.
const LocalDateTime kMorning{2025, 3, 7, 9, 5, 2};

TEST(FileNames, aNameReadsKindDateTimeAndAThreeDigitNumberAtLeast) {
    struct Case {
        std::uint64_t sequence;
        const char* name;
    };
    // Numbers are padded to three digits; from 1000 on they are written in full and never cut.
    const Case cases[] = {
        {1, "kestrelbay_screenshot_2025-03-07_09-05-02_001.png"},
        {42, "kestrelbay_screenshot_2025-03-07_09-05-02_042.png"},
        {999, "kestrelbay_screenshot_2025-03-07_09-05-02_999.png"},
        {1000, "kestrelbay_screenshot_2025-03-07_09-05-02_1000.png"},
        {123456, "kestrelbay_screenshot_2025-03-07_09-05-02_123456.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fileName("screenshot", "png", kMorning, c.sequence), c.name);
    EXPECT_EQ(fileName("screenshot", "png", {2026, 12, 31, 23, 59, 58}, 7),
              "kestrelbay_screenshot_2026-12-31_23-59-58_007.png");
}

TEST(FileNames, kindAndExtensionAreCleanedIntoLowerCaseWordsJoinedByHyphens) {
    struct Case {
        std::optional<std::string_view> part;
        const char* kind;       // as the kind
        const char* extension;  // as the extension
    };
    // Kind and extension are cleaned alike. A missing part takes the default ("screenshot" or
    // "png"), and an empty or all-punctuation part gives "screen". Runs of other characters,
    // including non-ASCII bytes, dots and slashes, become one hyphen. Existing hyphens stay as
    // they are, and leading and trailing hyphens are trimmed, so "../../etc/passwd" keeps no path
    // separator.
    const Case cases[] = {
        {std::nullopt, "screenshot", "png"},
        {"", "screen", "screen"},
        {"  Screen Shot!  ", "screen-shot", "screen-shot"},
        {"PNG", "png", "png"},
        {"a__b..c", "a-b-c", "a-b-c"},
        {"--x--", "x", "x"},
        {"a--b", "a--b", "a--b"},
        {"!!!", "screen", "screen"},
        {"\tn\xc3\xa4me 2\n", "n-me-2", "n-me-2"},
        {"../../etc/passwd", "etc-passwd", "etc-passwd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part ? std::string(*c.part) : "(missing)");
        EXPECT_EQ(fileName(c.part, "png", kMorning, 1),
                  std::string("kestrelbay_") + c.kind + "_2025-03-07_09-05-02_001.png");
        EXPECT_EQ(fileName("screenshot", c.part, kMorning, 1),
                  std::string("kestrelbay_screenshot_2025-03-07_09-05-02_001.") + c.extension);
    }
}

TEST(FileNames, theSequenceCountsOnFromTheStoredNumberAndWritesItBackAtOnce) {
    struct Case {
        std::optional<std::string> stored;
        std::uint64_t next;
    };
    // Only a plain non-negative decimal that fits in 64 bits continues the count. A stored "0"
    // also yields 1. Anything else restarts at 1.
    const Case cases[] = {
        {std::nullopt, 1},
        {"0", 1},
        {"1", 2},
        {"999", 1000},
        {"41", 42},
        // Not a count: the sequence starts again.
        {"", 1},
        {"abc", 1},
        {"12abc", 1},
        {"-3", 1},
        {"99999999999999999999999", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or("(missing)"));
        auto store = LocalStore::inMemory();
        if (c.stored) {
            ASSERT_TRUE(store->set(keys::kFileSequence, *c.stored));
        }
        EXPECT_EQ(nextFileSequence(*store), c.next);
        // The new number is already in the store after one call, unpadded, and the next call
        // continues from it.
        EXPECT_EQ(store->get(keys::kFileSequence), std::to_string(c.next));
        EXPECT_EQ(nextFileSequence(*store), c.next + 1);
    }
}

TEST(FileNames, everySuggestedNameUsesUpOneNumberWithTheLocalDateAndTime) {
    auto store = LocalStore::inMemory();
    // The date and time come from the clock, so only their shape is checked. The group captures
    // the padded sequence.
    const std::regex shape(R"(kestrelbay_screenshot_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d_(\d+)\.png)");
    std::vector<std::string> numbers;
    for (int i = 0; i < 3; ++i) {
        const std::string name = suggestFileName(*store);
        std::smatch match;
        ASSERT_TRUE(std::regex_match(name, match, shape)) << name;
        numbers.push_back(match[1]);
    }
    EXPECT_EQ(numbers, (std::vector<std::string>{"001", "002", "003"}));
    // Three suggestions on a fresh store used numbers 1 to 3, and the counter holds the last one.
    EXPECT_EQ(store->get(keys::kFileSequence), "3");
}

}  // namespace
}  // namespace kb::views::capture
