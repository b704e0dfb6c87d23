/*
 * Tests the typed readers and writers that sit on LocalStore's plain string values: upload
 * history, hidden history ids, the file sequence counter, the launch-at-login choice and the
 * pending upload notification. Each test stores raw text with set, reads it back through a typed
 * reader, and then writes through the typed writer and compares the exact stored text. Readers
 * fall back to an empty or default result on text they cannot parse or whose shape is wrong, and
 * they leave the stored text as it was.
 */
#include "views/common/local_state.h"

#include <gtest/gtest.h>

#include "views/common/local_store.h"
#include "views/common/store_keys.h"

namespace kb::views {
namespace {

class LocalStateTest : public ::testing::Test {
  protected:
    // A fresh in-memory store for each test, so nothing one test writes reaches another.
    std::unique_ptr<LocalStore> store = LocalStore::inMemory();
};

TEST_F(LocalStateTest, unreadableOrMisshapenValuesReadAsTheirDefaultsAndStayStored) {
    // Covers empty text, text that is not JSON, JSON of the wrong kind (object, string, number,
    // null) and an array cut short.
    const char* broken[] = {"", "not json", "{\"a\":1}", "\"text\"", "42", "null", "[1,"};
    for (const char* text : broken) {
        SCOPED_TRACE(text);
        // The same broken text goes under all four keys at once, so each reader is checked against
        // every case.
        for (std::string_view key : {keys::kHistory, keys::kHiddenHistoryIds, keys::kFileSequence,
                                     keys::kPendingUploadNotification}) {
            ASSERT_TRUE(store->set(key, text));
        }
        EXPECT_TRUE(readHistory(*store).empty());
        EXPECT_TRUE(readHiddenHistoryIds(*store).empty());
        EXPECT_FALSE(readPendingNotification(*store));
        // "42" is a valid decimal count, so the file sequence reads it as 42 and the zero check is
        // skipped for that case only.
        if (std::string_view(text) != "42") {
            EXPECT_EQ(readFileSequence(*store), 0u);
        }
        // Reading neither repairs nor clears the broken text.
        EXPECT_EQ(store->get(keys::kHistory), text) << "the stored text is left alone";
        EXPECT_EQ(store->get(keys::kPendingUploadNotification), text);
    }
}

TEST_F(LocalStateTest, historyKeepsObjectEntriesAsStoredWithTheirOtherMembers) {
    // Mixes two object entries with a number and a string; only the objects become entries.
    ASSERT_TRUE(store->set(keys::kHistory,
                           R"([{"id":"b","title":"Two","extra":{"x":1}},3,"x",{"id":"a"}])"));
    const std::vector<UploadEntry> history = readHistory(*store);
    ASSERT_EQ(history.size(), 2u);
    // The unknown member "extra" is kept in the entry's source, so writing the entry back loses
    // nothing.
    EXPECT_EQ(history[0].source["extra"]["x"].asNumber(), 1);
    EXPECT_EQ(history[1].id, "a");
    ASSERT_TRUE(writeHistory(*store, history));
    // The number 3 and the string "x" are gone from the rewritten text, while both objects keep
    // their order and every member.
    EXPECT_EQ(store->get(keys::kHistory),
              R"([{"id":"b","title":"Two","extra":{"x":1}},{"id":"a"}])");
}

// A list stored by an older build from a service that sent far more than asked.
TEST_F(LocalStateTest, aStoredHistoryGivesItsFirstTwentyEntriesAndAnOversizedTextNone) {
    // 50 entries parse and are cut to the first 20; 100000 entries make the text large enough that
    // the reader returns nothing at all.
    for (int count : {50, 100000}) {
        SCOPED_TRACE(count);
        std::string text = "[";
        for (int i = 0; i < count; ++i)
            text += (i ? "," : "") + std::string(R"({"id":"e)") + std::to_string(i) +
                    R"(","title":"A capture with a title","shareUrl":null})";
        ASSERT_TRUE(store->set(keys::kHistory, text + "]"));
        const std::vector<UploadEntry> history = readHistory(*store);
        EXPECT_EQ(history.size(), count == 50 ? 20u : 0u);
        if (!history.empty()) {
            // Ids run from e0, so the twentieth entry kept is e19.
            EXPECT_EQ(history.back().id, "e19");
        }
    }
}

TEST_F(LocalStateTest, hiddenIdsDropMembersThatAreNotStringsAndRepeats) {
    ASSERT_TRUE(store->set(keys::kHiddenHistoryIds, R"(["a",1,null,"b","a",{"id":"c"}])"));
    // The number, the null and the object are dropped, and the second "a" is dropped as a repeat;
    // first-seen order is kept.
    EXPECT_EQ(readHiddenHistoryIds(*store), (std::vector<std::string>{"a", "b"}));
    ASSERT_TRUE(writeHiddenHistoryIds(*store, {"a", "b", "c"}));
    EXPECT_EQ(store->get(keys::kHiddenHistoryIds), R"(["a","b","c"])");
}

TEST_F(LocalStateTest, theFileSequenceIsADecimalCountOrZero) {
    EXPECT_EQ(readFileSequence(*store), 0u);
    // Only plain decimal digits within the range of a 64-bit unsigned count; a sign, a fraction, a
    // leading space, trailing letters or a value past the largest such count all read as zero,
    // while the largest itself reads whole.
    const std::pair<const char*, std::uint64_t> cases[] = {
        {"12", 12},
        {"0", 0},
        {"-3", 0},
        {"1.5", 0},
        {" 4", 0},
        {"4x", 0},
        {"99999999999999999999999", 0},
        {"18446744073709551615", 18446744073709551615u}};
    for (auto [text, expected] : cases) {
        ASSERT_TRUE(store->set(keys::kFileSequence, text));
        EXPECT_EQ(readFileSequence(*store), expected) << text;
    }
    ASSERT_TRUE(writeFileSequence(*store, 31));
    EXPECT_EQ(store->get(keys::kFileSequence), "31");
}

TEST_F(LocalStateTest, anythingButEnabledOrDisabledIsNoLaunchAtLoginChoice) {
    EXPECT_EQ(readLaunchAtLoginPreference(*store), LaunchAtLoginPreference::NotChosen);
    // Case matters: "Disabled" with a capital reads as no choice, as do other words for off and
    // the empty string.
    for (const char* text : {"", "Disabled", "false", "off"}) {
        ASSERT_TRUE(store->set(keys::kLaunchAtLoginPreference, text));
        EXPECT_EQ(readLaunchAtLoginPreference(*store), LaunchAtLoginPreference::NotChosen) << text;
    }
    // Writing a choice also sets the initialized key, which a plain set of the preference key does
    // not.
    writeLaunchAtLoginPreference(*store, false);
    EXPECT_EQ(readLaunchAtLoginPreference(*store), LaunchAtLoginPreference::Disabled);
    EXPECT_EQ(store->get(keys::kLaunchAtLoginInitialized), "true");
    writeLaunchAtLoginPreference(*store, true);
    EXPECT_EQ(readLaunchAtLoginPreference(*store), LaunchAtLoginPreference::Enabled);
}

TEST_F(LocalStateTest, aPendingNotificationCountsOnlyWithEveryMemberOfItsType) {
    // A pending notification needs title and createdAt as strings, fileSize as a number, shareUrl
    // present as a string or null, and fallbackId as a string; previewDataUrl may be left out.
    const std::string valid =
        R"({"title":"Shot","fileSize":2048,"createdAt":"2024-05-01T10:00:00Z","shareUrl":null,)"
        R"("fallbackId":"id-1")";
    ASSERT_TRUE(store->set(keys::kPendingUploadNotification, valid + "}"));
    auto read = readPendingNotification(*store);
    ASSERT_TRUE(read);
    // With shareUrl null, copyValue falls back to fallbackId.
    EXPECT_EQ(read->copyValue(), "id-1");
    // The identity key joins createdAt and fallbackId with a colon.
    EXPECT_EQ(read->identityKey(), "2024-05-01T10:00:00Z:id-1");
    EXPECT_FALSE(read->previewDataUrl);

    // Each case breaks one rule: a numeric title, a quoted fileSize, a missing shareUrl, a numeric
    // shareUrl, a null fallbackId, and a previewDataUrl that is present but not a string.
    const std::string invalid[] = {
        R"({"title":1,"fileSize":2048,"createdAt":"t","shareUrl":null,"fallbackId":"i"})",
        R"({"title":"S","fileSize":"2048","createdAt":"t","shareUrl":null,"fallbackId":"i"})",
        R"({"title":"S","fileSize":2048,"createdAt":"t","fallbackId":"i"})",
        R"({"title":"S","fileSize":2048,"createdAt":"t","shareUrl":5,"fallbackId":"i"})",
        R"({"title":"S","fileSize":2048,"createdAt":"t","shareUrl":null,"fallbackId":null})",
        valid + R"(,"previewDataUrl":7})",
    };
    for (const std::string& text : invalid) {
        ASSERT_TRUE(store->set(keys::kPendingUploadNotification, text));
        EXPECT_FALSE(readPendingNotification(*store)) << text;
    }

    UploadNotification n{"Shot", 5,
                         "t",    std::string("https://s.test/x"),
                         "id-2", std::string("data:image/webp;base64,AA==")};
    // Members are written in a fixed order, and the optional previewDataUrl is written when it is
    // set.
    ASSERT_TRUE(writePendingNotification(*store, n));
    EXPECT_EQ(store->get(keys::kPendingUploadNotification),
              R"({"title":"Shot","fileSize":5,"createdAt":"t","shareUrl":"https://s.test/x",)"
              R"("fallbackId":"id-2","previewDataUrl":"data:image/webp;base64,AA=="})");
    // Written and read back, the notification compares equal, optional members included.
    EXPECT_EQ(readPendingNotification(*store), n);
    // With a shareUrl present, copyValue gives it in place of fallbackId.
    EXPECT_EQ(n.copyValue(), "https://s.test/x");
    ASSERT_TRUE(removePendingNotification(*store));
    // After removal the key is absent, not merely empty.
    EXPECT_FALSE(store->get(keys::kPendingUploadNotification));
}

}  // namespace
}  // namespace kb::views
