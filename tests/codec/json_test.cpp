#include "codec/json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kb::json::Value;

TEST(Json, ObjectsAreWrittenInTheOrderTheirKeysWereAdded) {
    Value v = Value::object({{"zeta", 1}, {"alpha", true}, {"mid", "x"}});
    v.set("alpha", false);  // replacing keeps the position
    v.set("new", nullptr);
    EXPECT_EQ(kb::json::write(v), R"({"zeta":1,"alpha":false,"mid":"x","new":null})");

    // Parsed objects keep their source order too, nested ones included, so writing a parsed value
    // gives back the same text.
    auto parsed = kb::json::parse(R"({"b":1,"a":2,"c":{"y":1,"x":2}})");
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(kb::json::write(*parsed), R"({"b":1,"a":2,"c":{"y":1,"x":2}})");
}

// 1e15 must come out as plain digits rather than an exponent, and 4294967296 is one past the
// 32-bit unsigned range.
TEST(Json, NumbersAreWrittenShortestAndIntegersWithoutAFraction) {
    const std::pair<Value, const char*> cases[] = {
        {Value(0), "0"},
        {Value(1.0), "1"},
        {Value(-42), "-42"},
        {Value(3840.0), "3840"},
        {Value(1e15), "1000000000000000"},
        {Value(4294967296ULL), "4294967296"},
        {Value(0.5), "0.5"},
        {Value(-2.25), "-2.25"},
        {Value(0.1), "0.1"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(kb::json::write(value), text);
}

TEST(Json, StringsAreEscapedOnWriteAndUnescapedOnRead) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", R"("plain")"},
        {"quote\" back\\slash", R"("quote\" back\\slash")"},
        {"line\nbreak\ttab\rcr", R"("line\nbreak\ttab\rcr")"},
        {std::string("nul\0x\x1f", 6), R"("nul\u0000x\u001f")"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
    };
    for (const auto& [raw, text] : cases) {
        EXPECT_EQ(kb::json::write(Value(raw)), text);
        auto back = kb::json::parse(text);
        ASSERT_TRUE(back.ok()) << text << ": " << back.error();
        EXPECT_EQ(back->asString(), raw);
    }
}

TEST(Json, UnicodeEscapesIncludingSurrogatePairsBecomeUtf8) {
    const std::pair<const char*, std::string> cases[] = {
        {R"("\u0041")", "A"},
        {R"("\u00e9")", "\xC3\xA9"},
        {R"("\u20AC")", "\xE2\x82\xAC"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("\/\b\f")", "/\b\f"},
    };
    for (const auto& [text, utf8] : cases) {
        auto v = kb::json::parse(text);
        ASSERT_TRUE(v.ok()) << text << ": " << v.error();
        EXPECT_EQ(v->asString(), utf8) << text;
    }
}

TEST(Json, ParsingKeepsTypesAndValues) {
    auto v =
        kb::json::parse(R"( {"n":-1.5e2,"t":true,"f":false,"z":null,"a":[1,"two",[]],"o":{}} )");
    ASSERT_TRUE(v.ok()) << v.error();
    EXPECT_EQ((*v)["n"].asNumber(), -150.0);
    EXPECT_TRUE((*v)["t"].asBool());
    EXPECT_TRUE((*v)["f"].isBool());
    EXPECT_FALSE((*v)["f"].asBool());
    EXPECT_TRUE((*v)["z"].isNull());
    ASSERT_EQ((*v)["a"].asArray().size(), 3u);
    EXPECT_EQ((*v)["a"].asArray()[1].asString(), "two");
    EXPECT_TRUE((*v)["o"].isObject());
    EXPECT_EQ(v->find("missing"), nullptr);
}

class JsonRejects : public testing::TestWithParam<const char*> {};

TEST_P(JsonRejects, MalformedText) {
    auto v = kb::json::parse(GetParam());
    ASSERT_FALSE(v.ok()) << "accepted: " << GetParam();
    EXPECT_EQ(v.error().rfind("Invalid JSON at offset ", 0), 0u) << v.error();
}

// The table covers trailing commas, leading zeros, bare signs and dots, unquoted or single-quoted
// keys, a raw tab inside a string, lone or mismatched surrogates, text after the value, and a
// number too large for a double.
INSTANTIATE_TEST_SUITE_P(Table, JsonRejects,
                         testing::Values("", "   ", "[1,]", R"({"a":1,})", "[,1]", "[1 2]",
                                         R"({"a" 1})", "{a:1}", "{'a':1}", "[01]", "1.", ".5", "+1",
                                         "-", "1e", "NaN", "Infinity", "tru", "nul", "[", "{",
                                         R"({"a":1)", "\"open", "\"tab\there\"", R"("\x")",
                                         R"("\u12")", R"("\ud83d")", R"("\ude00")",
                                         R"("\ud83d\u0041")", "[1] x", "{} {}", "1e999"));

// nested(3) is "[[[]]]", a depth of three arrays.
std::string nested(int depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// Depth 256 is accepted and 300 refused, and 100000 must return an error instead of recursing
// without bound.
TEST(Json, NestingIsLimited) {
    EXPECT_TRUE(kb::json::parse(nested(1)).ok());
    EXPECT_TRUE(kb::json::parse(nested(256)).ok());
    auto deep = kb::json::parse(nested(300));
    ASSERT_FALSE(deep.ok());
    EXPECT_NE(deep.error().find("nesting too deep"), std::string::npos) << deep.error();
    // Deep enough to overflow the stack if the limit were missing.
    EXPECT_FALSE(kb::json::parse(nested(100000)).ok());
}

}  // namespace
