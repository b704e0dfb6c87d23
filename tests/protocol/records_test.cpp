/*
 * Pins how DisplayInfo, CaptureResult and SavedCapture turn into JSON and back. toJson fixes the
 * key order, json::write gives the exact wire text, and fromJson<T> returns either the record or
 * an error text. Round trips go through write and then parse, so they check the text and not just
 * the value tree. The refusal cases cover a wrong type, a missing key, an out-of-range number or a
 * wrong shape, and only the optional SavedCapture accepts null.
 */
#include "protocol/records.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/json.h"

namespace kb {
namespace {

using ::testing::ElementsAre;

// Lists the keys in the order the object holds them, which is how the order tests see the order
// toJson produced.
std::vector<std::string> keysOf(const json::Value& object) {
    std::vector<std::string> keys;
    for (const json::Member& m : object.asObject()) keys.push_back(m.key);
    return keys;
}

// A parse failure is only a non-fatal failure naming the text; the helper then returns the default
// (null) Value, so the calling test goes on and its fromJson call sees null.
json::Value parse(const std::string& text) {
    auto value = json::parse(text);
    EXPECT_TRUE(value.ok()) << text;
    return value ? std::move(*value) : json::Value();
}

TEST(Records, ADisplayGoesOnTheWireWithIndexNameWidthHeightInThatOrder) {
    // The aggregate order is index, name, width, height; the written text has no spaces, and whole
    // numbers are written without a fraction.
    const json::Value value = toJson(DisplayInfo{3, "Display 4", 2560, 1440});
    EXPECT_THAT(keysOf(value), ElementsAre("index", "name", "width", "height"));
    EXPECT_EQ(json::write(value), R"({"index":3,"name":"Display 4","width":2560,"height":1440})");
}

TEST(Records, AListOfDisplaysIsAnArrayInTheSameOrder) {
    const json::Value value =
        toJson(std::vector<DisplayInfo>{{0, "Display 1", 1920, 1080}, {1, "Display 2", 1280, 720}});
    ASSERT_TRUE(value.isArray());
    ASSERT_EQ(value.asArray().size(), 2u);
    EXPECT_EQ(value.asArray()[0]["name"].asString(), "Display 1");
    EXPECT_EQ(value.asArray()[1]["width"].asNumber(), 1280);
    // An empty list is still an array on the wire, written "[]".
    EXPECT_EQ(json::write(toJson(std::vector<DisplayInfo>{})), "[]");
}

TEST(Records, ACaptureGoesOnTheWireWithDisplayIndexWidthHeightDataUrlInThatOrder) {
    const json::Value value = toJson(CaptureResult{5, 1920, 1080, "data:image/png;base64,AAAA"});
    EXPECT_THAT(keysOf(value), ElementsAre("displayIndex", "width", "height", "dataUrl"));
    EXPECT_EQ(
        json::write(value),
        R"({"displayIndex":5,"width":1920,"height":1080,"dataUrl":"data:image/png;base64,AAAA"})");
}

TEST(Records, ASavedCaptureIsItsPath) {
    EXPECT_EQ(json::write(toJson(SavedCapture{"/home/ada/Pictures/Kestrelbay/a b.png"})),
              R"({"path":"/home/ada/Pictures/Kestrelbay/a b.png"})");
}

// At 1 << 20 characters the string is far beyond any small-string buffer, so an unchanged data
// pointer shows that the buffer itself went into the Value and back out.
TEST(Records, TheDataUrlIsMovedNotCopiedBothWays) {
    CaptureResult result{0, 1, 1, std::string(1 << 20, 'A')};
    const char* buffer = result.dataUrl.data();
    json::Value value = toJson(std::move(result));
    EXPECT_EQ(value["dataUrl"].asString().data(), buffer);

    auto back = fromJson<CaptureResult>(std::move(value));
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->dataUrl.data(), buffer);
    EXPECT_EQ(back->dataUrl.size(), std::size_t{1} << 20);
}

TEST(Records, EveryRecordReadsBackAsItWasWritten) {
    // 4294967295 is the largest 32-bit unsigned value; it must survive as a width.
    const std::vector<DisplayInfo> displays{{0, "Display 1", 1920, 1080},
                                            {7, "Display 8", 4294967295u, 1}};
    auto list = fromJson<std::vector<DisplayInfo>>(parse(json::write(toJson(displays))));
    ASSERT_TRUE(list.ok()) << list.error();
    EXPECT_EQ(*list, displays);

    auto capture = fromJson<CaptureResult>(parse(
        json::write(toJson(CaptureResult{9007199254740991u, 3, 2, "data:image/png;base64,iVBO"}))));
    ASSERT_TRUE(capture.ok()) << capture.error();
    EXPECT_EQ(capture->displayIndex, 9007199254740991u);
    EXPECT_EQ(capture->width, 3u);
    EXPECT_EQ(capture->height, 2u);
    EXPECT_EQ(capture->dataUrl, "data:image/png;base64,iVBO");

    // Backslashes and a non-ASCII letter must pass the escape on write and the unescape on read.
    auto saved = fromJson<SavedCapture>(parse(json::write(toJson(SavedCapture{"C:\\x\\ü.png"}))));
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(saved->path, "C:\\x\\ü.png");
}

// The unknown "primary" key is skipped, and the members are found by key, not by their order in
// the text.
TEST(Records, KeysARecordDoesNotHaveAreIgnored) {
    auto info = fromJson<DisplayInfo>(
        parse(R"({"primary":true,"height":2,"width":1,"name":"Display 1","index":0})"));
    ASSERT_TRUE(info.ok()) << info.error();
    EXPECT_EQ(*info, (DisplayInfo{0, "Display 1", 1, 2}));
}

// why labels the case (and names it in the test output); json is the text that must be refused.
struct BadRecord {
    const char* why;
    const char* json;
};

class BadDisplayInfo : public ::testing::TestWithParam<BadRecord> {};

// Only a non-empty error is required here; the exact wording is checked once, below.
TEST_P(BadDisplayInfo, IsRefusedWithAnErrorThatNamesTheField) {
    auto info = fromJson<DisplayInfo>(parse(GetParam().json));
    ASSERT_FALSE(info.ok());
    EXPECT_FALSE(info.error().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadDisplayInfo,
    ::testing::Values(
        BadRecord{"not an object", R"([0,"Display 1",1,1])"},
        BadRecord{"no name", R"({"index":0,"width":1,"height":1})"},
        BadRecord{"name is a number", R"({"index":0,"name":1,"width":1,"height":1})"},
        BadRecord{"index is text", R"({"index":"0","name":"a","width":1,"height":1})"},
        BadRecord{"negative index", R"({"index":-1,"name":"a","width":1,"height":1})"},
        BadRecord{"fractional width", R"({"index":0,"name":"a","width":1.5,"height":1})"},
        BadRecord{"width beyond 32 bits",
                  R"({"index":0,"name":"a","width":4294967296,"height":1})"},
        BadRecord{"null height", R"({"index":0,"name":"a","width":1,"height":null})"}),
    [](const auto& info) {
        // Test parameter names may hold only letters, digits and underscores, so "not an object"
        // becomes "not_an_object".
        std::string name = info.param.why;
        for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(Records, AnErrorNamesTheRecordAndTheField) {
    auto info = fromJson<DisplayInfo>(parse(R"({"index":0,"name":"a","width":1.5,"height":1})"));
    ASSERT_FALSE(info.ok());
    // One wording covers both a missing field and a wrong type; a fractional width counts as the
    // wrong type.
    EXPECT_EQ(info.error(), "DisplayInfo.width is missing or of the wrong type");
}

TEST(Records, AListWithOneBadDisplayIsRefusedWhole) {
    // A single bad element fails the whole list, and an object where an array belongs is refused.
    EXPECT_FALSE(fromJson<std::vector<DisplayInfo>>(
                     parse(R"([{"index":0,"name":"a","width":1,"height":1},{"index":1}])"))
                     .ok());
    EXPECT_FALSE(fromJson<std::vector<DisplayInfo>>(parse(R"({"index":0})")).ok());
    // An empty array gives an empty list, not an error.
    auto empty = fromJson<std::vector<DisplayInfo>>(parse("[]"));
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->empty());
}

TEST(Records, ACaptureWithoutAnImageIsRefused) {
    // An empty dataUrl is refused just like a missing one.
    EXPECT_FALSE(
        fromJson<CaptureResult>(parse(R"({"displayIndex":0,"width":1,"height":1,"dataUrl":""})"))
            .ok());
    EXPECT_FALSE(fromJson<CaptureResult>(parse(R"({"displayIndex":0,"width":1,"height":1})")).ok());
}

TEST(Records, ASaveAnswerOfNullMeansTheDialogWasCancelled) {
    // Null is read as an empty optional, which means the dialog was cancelled.
    auto cancelled = fromJson<std::optional<SavedCapture>>(json::Value());
    ASSERT_TRUE(cancelled.ok());
    EXPECT_FALSE(cancelled->has_value());

    auto saved = fromJson<std::optional<SavedCapture>>(parse(R"({"path":"/tmp/a.png"})"));
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(*saved, SavedCapture{"/tmp/a.png"});

    // A bare string in place of the object is refused even for the optional.
    EXPECT_FALSE(fromJson<std::optional<SavedCapture>>(parse(R"("/tmp/a.png")")).ok());
    EXPECT_FALSE(fromJson<SavedCapture>(json::Value()).ok()) << "only the dialog may answer null";
}

}  // namespace
}  // namespace kb
