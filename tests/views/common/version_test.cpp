/*
 * Pins down three helpers. isNewerVersion compares release texts part by part. parseReleaseInfo
 * insists on a text version but drops badly typed optional members. The event payload builders
 * write JSON and form-encoded queries in a fixed member order.
 */
#include "views/common/version.h"

#include <gtest/gtest.h>

#include "views/common/event_payload.h"
#include "views/common/release_info.h"

namespace kb::views {
namespace {

TEST(VersionComparison, decidesByTheFirstDifferingNumericPart) {
    struct Case {
        const char* release;
        bool newer;
    };
    // Each release is compared with 0.4.30. Text after a number does not count, so 0.4.30-beta is
    // equal, not newer. Trailing zero parts and leading zeros change nothing, and a leading v is
    // skipped. A number too long for a 64-bit integer still counts as larger. An empty part or a
    // trailing dot means the release is never newer.
    const Case cases[] = {
        {"0.4.30", false},
        {"0.4.31", true},
        {"0.5", true},
        {"1.0.0-beta", true},
        {"0.4.30.1", true},
        {"0.4.30.0", false},
        {"0.4.30-beta", false},
        {"0.4.29", false},
        {"0.4.3", false},
        {"0.4.030", false},
        {"", false},
        {"v0.5.0", true},
        {"0.4.99999999999999999999999", true},
        {"0..31", false},
        {"0.4.30.", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isNewerVersion(c.release, "0.4.30"), c.newer) << c.release;
}

TEST(VersionComparison, isNotSymmetricAndNoVersionIsNewerThanItself) {
    EXPECT_TRUE(isNewerVersion("0.10", "0.9"));
    EXPECT_FALSE(isNewerVersion("0.9", "0.10"));
    // 1.2 and 1.2.0 are equal, so neither is newer than the other.
    EXPECT_FALSE(isNewerVersion("1.2", "1.2.0"));
    EXPECT_FALSE(isNewerVersion("1.2.0", "1.2"));
}

TEST(ReleaseAnswer, needsAVersionTextAndReadsTheOtherMembersLeniently) {
    EXPECT_FALSE(parseReleaseInfo(R"({"downloadUrl":"https://x.test/a.AppImage"})"));
    EXPECT_FALSE(parseReleaseInfo(R"({"version":5})"));
    EXPECT_FALSE(parseReleaseInfo(R"(["0.5.0"])"));
    EXPECT_FALSE(parseReleaseInfo("<html>"));

    auto bare = parseReleaseInfo(R"({"version":"0.5.0","sha256":null})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->version, "0.5.0");
    EXPECT_EQ(bare->downloadUrl, "");
    EXPECT_FALSE(bare->sha256);
    EXPECT_TRUE(bare->notes.empty());
    EXPECT_FALSE(bare->size);

    auto full = parseReleaseInfo(
        R"({"version":"0.5.0","downloadUrl":"https://x.test/K.AppImage","sha256":" ab ","notes":["First",2,"Second"],"size":5242880})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->downloadUrl, "https://x.test/K.AppImage");
    EXPECT_EQ(full->sha256, " ab ") << "passed on unchanged";
    EXPECT_EQ(full->notes, (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(full->size, 5242880u);
    // A negative, fractional, quoted or out-of-range size leaves size empty while the rest of the
    // answer still parses.
    for (const char* size : {"-1", "1.5", "\"5\"", "1e300"})
        EXPECT_FALSE(parseReleaseInfo(std::string(R"({"version":"1","size":)") + size + "}")->size)
            << size;
}

TEST(EventPayload, keepsTheMemberOrderAndLeavesOutMissingMetadata) {
    const EventSender sender{"id-1", "0.4.30", "Linux"};
    // Members keep their insertion order in the written JSON.
    json::Value metadata(json::Value::Object{});
    metadata.set("hasShareUrl", true);
    metadata.set("fileSize", 12);
    EXPECT_EQ(
        json::write(eventPayload(sender, "upload_success", metadata)),
        R"({"installId":"id-1","appVersion":"0.4.30","os":"Linux","eventType":"upload_success","metadata":{"hasShareUrl":true,"fileSize":12}})");
    // Null metadata leaves the member out instead of writing null.
    EXPECT_EQ(
        json::write(eventPayload(sender, "app_started", nullptr)),
        R"({"installId":"id-1","appVersion":"0.4.30","os":"Linux","eventType":"app_started"})");
}

TEST(EventPayload, imageQueryIsFormEncodedInOrderWithTheTimeLast) {
    const EventSender sender{"a b", "0.4.30", "X11; Linux x86_64 (Ünï/&=+)"};
    EXPECT_EQ(
        installImageQuery(sender, "heartbeat", 1700000000123),
        "installId=a+b&appVersion=0.4.30&os=X11%3B+Linux+x86_64+%28%C3%9Cn%C3%AF%2F%26%3D%2B%29"
        "&eventType=heartbeat&t=1700000000123");
    // Spaces become +, and of these five marks only the tilde is escaped.
    EXPECT_EQ(formEncode("*-._~"), "*-._%7E");
}

}  // namespace
}  // namespace kb::views
