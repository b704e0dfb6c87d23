/*
 * Tests the history list rules without a service: inserting puts the new entry first, drops any
 * entry with the same id and keeps twenty; searching matches title, link or the shown date,
 * case-insensitively and trimmed, and shows four at most; hiding and removing filter by id. It
 * also tests the byte size text, which switches units at 1024 and 1048576 and rounds half up to
 * one decimal. Entries are built from JSON objects the same way stored ones are read.
 */
#include "views/common/cloud/history_rules.h"

#include <gtest/gtest.h>

#include "views/common/size_text.h"

namespace kb::views::cloud {
namespace {

// The share URL defaults to JSON null; the parse result is dereferenced unchecked, so the id must
// give a valid entry.
UploadEntry entry(const std::string& id, const std::string& title = "",
                  json::Value shareUrl = nullptr, const std::string& createdAt = "") {
    return *uploadEntryOf(json::Value::object(
        {{"id", id}, {"title", title}, {"shareUrl", shareUrl}, {"createdAt", createdAt}}));
}

std::vector<std::string> ids(const UploadEntries& list) {
    std::vector<std::string> out;
    for (const UploadEntry& e : list) out.push_back(e.id);
    return out;
}

// Dates written as the face would, without depending on the machine's locale.
QString fakeDate(std::string_view iso) {
    return iso.empty() ? QString() : "Day " + QString::fromUtf8(iso.data(), iso.size()).left(10);
}

TEST(HistoryRules, anInsertedEntryGoesFirstReplacesItsIdAndTheListKeepsTwenty) {
    UploadEntries list;
    for (int i = 0; i < 20; ++i) list.push_back(entry("e" + std::to_string(i)));
    // Inserting into a full list of twenty drops the last entry, e19.
    auto inserted = insertHistoryEntry(list, entry("new"));
    ASSERT_EQ(inserted.size(), 20u);
    EXPECT_EQ(ids(inserted).front(), "new");
    EXPECT_EQ(ids(inserted).back(), "e18");

    // Inserting e5 again moves it to the front under its new title, and it appears only once.
    inserted = insertHistoryEntry(inserted, entry("e5", "again"));
    EXPECT_EQ(inserted.size(), 20u);
    EXPECT_EQ(ids(inserted)[0], "e5");
    EXPECT_EQ(inserted[0].title, "again");
    const std::vector<std::string> listed = ids(inserted);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "e5"), 1);
}

TEST(HistoryRules, theSearchLooksInTitleLinkAndShownDateAndShowsTheFirstFour) {
    const UploadEntries list{
        entry("a", "Quarterly Report", "https://k.test/s/AbC123", "2026-03-07T09:05:02Z"),
        entry("b", "", nullptr, "2026-04-01T10:00:00Z"),
        entry("c", "notes", "https://k.test/s/zzz", ""),
        entry("d", "report draft"),
        entry("e", "REPORT final"),
        entry("f", "report v4"),
        entry("g", "report v5"),
    };
    struct Case {
        std::string search;
        std::vector<std::string> shown;
    };
    // Blank or empty searches show the first four entries; "abc1" matches the link AbC123
    // regardless of case; "report" matches a, d, e and f, and g is cut by the four-entry limit;
    // "null" matches nothing, so a missing link is not searched as text.
    const Case cases[] = {
        {"", {"a", "b", "c", "d"}},
        {"   ", {"a", "b", "c", "d"}},
        {"  QUARTERLY ", {"a"}},
        {"abc1", {"a"}},
        {"s/zzz", {"c"}},
        {"day 2026-04", {"b"}},
        {"report", {"a", "d", "e", "f"}},
        {"nothing like it", {}},
        {"null", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(shownEntries(list, c.search, fakeDate)), c.shown) << c.search;
}

TEST(HistoryRules, hiddenAndRemovedEntriesAreLeftOut) {
    const UploadEntries list{entry("a"), entry("b"), entry("c")};
    // An unknown hidden id such as "zz" is ignored.
    EXPECT_EQ(ids(withoutHidden(list, {"b", "zz"})), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(ids(withoutEntry(list, "a")), (std::vector<std::string>{"b", "c"}));
}

TEST(SizeText, bytesKilobytesAndMegabytesWithOneDecimalRoundedHalfUp) {
    // Examples: 1280 / 1024 = 1.25, which rounds to 1.3 KB; 1048575 is one byte short of 1 MB, so
    // it stays in KB as 1024.0; 1100585 / 1048576 ≈ 1.0496, giving 1.0 MB; 1101005 / 1048576 ≈
    // 1.05000019, giving 1.1 MB.
    const std::pair<double, std::string> cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1280, "1.3 KB"},
        {1126.4, "1.1 KB"},
        {1048575, "1024.0 KB"},
        {1048576, "1.0 MB"},
        {5347737.6, "5.1 MB"},
        {1100585, "1.0 MB"},
        {1101005, "1.1 MB"},
        {1310720, "1.3 MB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(sizeText(bytes), text) << bytes;
}

}  // namespace
}  // namespace kb::views::cloud
