/*
 * Checks how CommandTable validates arguments and shapes answers, mostly through the display
 * commands that registerDisplayCommands adds over a FakeDisplaySource with two solid monitors.
 * Each table.call checks the args value against the declared ArgTypes before the handler runs, so
 * an unknown name or an ill-typed argument fails without reaching the handler or the display
 * source. By default an answer comes back in JSON form, where a deferred record is written out (a
 * captured frame becomes a PNG data URL). With AnswerForm::InProcess the record is handed over
 * unwritten.
 */
#include "shell/command_table.h"

#include <gtest/gtest.h>

#include "codec/data_url.h"
#include "codec/png_encoder.h"
#include "services/fakes/fake_display_source.h"
#include "shell/shell_commands.h"

namespace kb::shell {
namespace {

using services::FakeDisplaySource;
using services::FakeMonitor;

// Each test gets a fresh table and fake source, so the counters the fake keeps (enumerateCount,
// capturedIndices) start from nothing.
class DisplayCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Two monitors: 4x3 at the origin and 2x2 at x=4. The later tests read these sizes back as
        // width and height.
        source.monitors() = {FakeMonitor::solid({0, 0, 4, 3}, {1, 2, 3}),
                             FakeMonitor::solid({4, 0, 2, 2}, {9, 9, 9})};
        registerDisplayCommands(table, source, nullptr);
    }
    // Calls in the default answer form, which the tests below show to be JSON: no deferred record
    // and a written value.
    CommandAnswer call(const std::string& name, json::Value args) {
        return table.call(name, args, CallContext{"capture"});
    }
    CommandTable table;
    FakeDisplaySource source;
};

TEST_F(DisplayCommandsTest,
       anIllTypedDisplayIndexFailsBeforeAnythingIsCapturedAndNamesTheArgument) {
    // Negative, fractional, textual, boolean, null and array values all fail the index check. Only
    // a non-negative whole number gets through.
    const std::vector<json::Value> badIndexes = {-1, 1.5, "0", true, nullptr, json::Value::Array{}};
    for (const json::Value& index : badIndexes) {
        CommandAnswer answer =
            call("capture_display", json::Value::object({{"displayIndex", index}}));
        // The failing index is written into the failure message so the case that slipped through
        // can be told apart.
        EXPECT_FALSE(answer.ok) << json::write(index);
        EXPECT_NE(answer.error.find("displayIndex"), std::string::npos) << answer.error;
        EXPECT_NE(answer.error.find("capture_display"), std::string::npos) << answer.error;
    }
    // A missing displayIndex fails like an ill-typed one; the argument is required.
    CommandAnswer missing = call("capture_display", json::Value::object({}));
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("displayIndex"), std::string::npos);
    // Zero enumerations and zero captures prove that validation ran before the source was touched,
    // for every case above.
    EXPECT_EQ(source.enumerateCount(), 0);
    EXPECT_TRUE(source.capturedIndices().empty());
}

TEST_F(DisplayCommandsTest, indexZeroCapturesTheFirstDisplayWithTheRecordsKeyOrder) {
    CommandAnswer answer = call("capture_display", json::Value::object({{"displayIndex", 0}}));
    ASSERT_TRUE(answer.ok) << answer.error;
    std::string text = json::write(answer.value);
    // rfind with position 0 is a starts-with test. It pins the key order displayIndex, width,
    // height, dataUrl and the 4x3 size of monitor 0, while leaving the base64 bytes unchecked.
    EXPECT_EQ(text.rfind(
                  R"({"displayIndex":0,"width":4,"height":3,"dataUrl":"data:image/png;base64,)", 0),
              0u)
        << text.substr(0, 80);
}

TEST_F(DisplayCommandsTest, aJsonCallerGetsTheDataUrlOfTheFrameAnInProcessCallerGets) {
    const json::Value args = json::Value::object({{"displayIndex", 1}});
    // The in-process form returns the capture as a deferred record and does not encode it.
    CommandAnswer inProcess =
        table.call("capture_display", args, CallContext{"capture"}, AnswerForm::InProcess);
    ASSERT_TRUE(inProcess.ok) << inProcess.error;
    // The deferred record is type-erased; the cast fails if the command stored anything but a
    // CaptureResult.
    auto* deferred = dynamic_cast<DeferredRecord<CaptureResult>*>(inProcess.deferred.get());
    ASSERT_NE(deferred, nullptr);
    CaptureResult& capture = deferred->record();
    // In process the frame is kept and the dataUrl is left empty; encoding is left to whoever
    // consumes the record.
    EXPECT_TRUE(capture.dataUrl.empty());
    ASSERT_TRUE(capture.frame.has_value());
    // Encoding the in-process frame gives the URL a JSON caller should receive. The fake's solid
    // monitor gives the same pixels on both captures.
    auto frameUrl = data_url::encodeImage(capture.frame->image);
    ASSERT_TRUE(frameUrl.ok()) << frameUrl.error();

    CommandAnswer asJson = call("capture_display", args);
    ASSERT_TRUE(asJson.ok) << asJson.error;
    // In JSON form the record has been written out, so nothing is left deferred.
    EXPECT_FALSE(asJson.deferred);
    // Monitor 1 is 2x2, and its dataUrl must match the in-process frame's encoding byte for byte.
    EXPECT_EQ(json::write(asJson.value),
              R"({"displayIndex":1,"width":2,"height":2,"dataUrl":")" + *frameUrl + R"("})");
}

// Writing a deferred record can fail after the handler has succeeded. The JSON call must then
// report that failure and carry no record.
TEST(CommandAnswer, aDeferredResultThatCannotBeWrittenFailsTheJsonCall) {
    CommandTable table;
    // An empty parameter list, so any args object reaches the handler.
    table.add("capture_display", {}, [](const CommandArgs&, const CallContext&) {
        CaptureResult unwritable;
        unwritable.frame = CapturedFrame{};  // no pixels: the encoder refuses it
        return CommandAnswer::deferredSuccess(
            std::make_unique<DeferredRecord<CaptureResult>>(std::move(unwritable)));
    });
    // An empty CallContext and the default JSON form make the table write the record itself.
    CommandAnswer answer = table.call("capture_display", json::Value::object({}), CallContext{});
    EXPECT_FALSE(answer.ok);
    // The error text is the encoder's own refusal of an empty image, passed through unchanged.
    EXPECT_EQ(answer.error, png::checkEncodable(ImageView{}).error());
    EXPECT_FALSE(answer.deferred);
}

TEST_F(DisplayCommandsTest, listDisplaysIgnoresArgumentsItDoesNotTake) {
    // A null value, an empty object and an object with an unknown key are all accepted, because
    // list_displays declares no parameters.
    for (const json::Value& args :
         {json::Value(), json::Value::object({}), json::Value::object({{"x", 1}})}) {
        CommandAnswer answer = call("list_displays", args);
        ASSERT_TRUE(answer.ok) << answer.error;
        // Indexes are zero-based while names count from 1. Sizes come from the two monitors set up
        // in SetUp.
        EXPECT_EQ(json::write(answer.value),
                  R"([{"index":0,"name":"Display 1","width":4,"height":3},)"
                  R"({"index":1,"name":"Display 2","width":2,"height":2}])");
    }
}

// runs counts handler entries, so every rejected call must leave it at zero.
TEST(CommandTable, anUnknownNameOrANonObjectArgumentFailsWithoutRunning) {
    CommandTable table;
    int runs = 0;
    table.add("set_launch_at_login", {{"enabled", ArgType::Boolean}},
              [&](const CommandArgs&, const CallContext&) {
                  ++runs;
                  return CommandAnswer::success();
              });
    // A near-miss name fails, and so does a name differing only in case: lookup is exact.
    EXPECT_FALSE(
        table.call("set_launch_at_logins", json::Value::object({{"enabled", true}}), {}).ok);
    EXPECT_FALSE(
        table.call("Set_Launch_At_Login", json::Value::object({{"enabled", true}}), {}).ok);
    // The args must be a JSON object. An array holding the right value is still refused.
    EXPECT_FALSE(table.call("set_launch_at_login", json::Value::Array{true}, {}).ok);
    // A string "true" is not a Boolean.
    EXPECT_FALSE(
        table.call("set_launch_at_login", json::Value::object({{"enabled", "true"}}), {}).ok);
    EXPECT_EQ(runs, 0);
    // false passes: the Boolean check is on the type, not the value.
    EXPECT_TRUE(
        table.call("set_launch_at_login", json::Value::object({{"enabled", false}}), {}).ok);
    EXPECT_EQ(runs, 1);
}

TEST(CommandTable, anOptionalTextMayBeNullOrAbsentButNotAnotherType) {
    CommandTable table;
    std::vector<std::optional<std::string>> seen;
    // Every call that passes validation records what the handler read for sha256, so seen shows
    // both acceptance and the value delivered.
    table.add("download_and_start_update",
              {{"url", ArgType::Text}, {"sha256", ArgType::OptionalText}},
              [&](const CommandArgs& args, const CallContext&) {
                  seen.push_back(args.optionalText("sha256"));
                  return CommandAnswer::success();
              });
    // An absent and a null sha256 both reach the handler as nullopt.
    EXPECT_TRUE(
        table.call("download_and_start_update", json::Value::object({{"url", "u"}}), {}).ok);
    EXPECT_TRUE(table
                    .call("download_and_start_update",
                          json::Value::object({{"url", "u"}, {"sha256", nullptr}}), {})
                    .ok);
    EXPECT_TRUE(table
                    .call("download_and_start_update",
                          json::Value::object({{"url", "u"}, {"sha256", "ab"}}), {})
                    .ok);
    // A number where optional text is declared is refused before the handler, which is why seen
    // ends with three entries, not four.
    EXPECT_FALSE(table
                     .call("download_and_start_update",
                           json::Value::object({{"url", "u"}, {"sha256", 5}}), {})
                     .ok);
    EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt, "ab"}));
}

// Same pattern for OptionalNonNegativeInteger. Each case pairs an args object with whether the
// call should succeed.
TEST(CommandTable, anOptionalIntegerMayBeNullOrAbsentButNotNegativeFractionalOrText) {
    CommandTable table;
    std::vector<std::optional<std::uint64_t>> seen;
    table.add("download_and_start_update", {{"size", ArgType::OptionalNonNegativeInteger}},
              [&](const CommandArgs& args, const CallContext&) {
                  seen.push_back(args.optionalNonNegativeInteger("size"));
                  return CommandAnswer::success();
              });
    // Only absent, null and 1048576 pass. -1 is negative, 1.5 is fractional and "1048576" is text,
    // so three of the six calls reach the handler.
    const std::pair<json::Value, bool> cases[] = {
        {json::Value::object({}), true},
        {json::Value::object({{"size", nullptr}}), true},
        {json::Value::object({{"size", 1048576}}), true},
        {json::Value::object({{"size", -1}}), false},
        {json::Value::object({{"size", 1.5}}), false},
        {json::Value::object({{"size", "1048576"}}), false},
    };
    for (const auto& [args, ok] : cases)
        EXPECT_EQ(table.call("download_and_start_update", args, {}).ok, ok) << json::write(args);
    // Absent and null both become nullopt, and the accepted size arrives as an unsigned 64-bit
    // value.
    EXPECT_EQ(seen,
              (std::vector<std::optional<std::uint64_t>>{std::nullopt, std::nullopt, 1048576u}));
}

}  // namespace
}  // namespace kb::shell
