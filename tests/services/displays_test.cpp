/*
 * Tests listDisplays and captureDisplay against FakeDisplaySource, which counts enumerations and
 * captures and can be told to fail or to drop a monitor. Both functions enumerate again on every
 * call, and displays are indexed and named in the source's order. captureDisplay resolves the
 * index against the list of the moment. An index past the end captures the first display but still
 * reports the index as asked. The raw frame stays in the result until writeDataUrl encodes it as a
 * PNG data URL and lets it go. Failures from enumeration, capture and encoding are passed on with
 * their text unchanged, and an encoded result survives a trip through JSON text.
 */
#include "services/displays.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "codec/data_url.h"
#include "codec/json.h"
#include "codec/png_encoder.h"
#include "png_reader.h"
#include "services/fakes/fake_display_source.h"

namespace kb::services {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Deliberately not in geometric order: the source's order is what counts.
FakeDisplaySource twoDisplays() {
    // Display 1 is 64x48 at x=1920 and display 2 is 80x60 at x=0. The size checks below depend on
    // these numbers.
    return FakeDisplaySource({
        FakeMonitor::pattern({1920, 0, 64, 48}, 1),
        FakeMonitor::pattern({0, 0, 80, 60}, 2),
    });
}

// ---- listDisplays ----

TEST(ListDisplays, NamesTheDisplaysFromOneInTheSourcesOrder) {
    FakeDisplaySource source = twoDisplays();
    auto infos = listDisplays(source);
    ASSERT_TRUE(infos.ok()) << infos.error();
    ASSERT_EQ(infos->size(), 2u);
    // The index counts from 0, while the name counts from 1.
    EXPECT_EQ((*infos)[0].index, 0u);
    EXPECT_EQ((*infos)[0].name, "Display 1");
    EXPECT_EQ((*infos)[0].width, 64u);
    EXPECT_EQ((*infos)[0].height, 48u);
    EXPECT_EQ((*infos)[1].index, 1u);
    EXPECT_EQ((*infos)[1].name, "Display 2");
    EXPECT_EQ((*infos)[1].width, 80u);
    EXPECT_EQ((*infos)[1].height, 60u);
}

TEST(ListDisplays, NumbersEveryDisplayOfALongerList) {
    std::vector<FakeMonitor> monitors;
    for (std::uint32_t i = 0; i < 12; ++i) {
        // Each monitor gets its own size, 10+i by 20+i, so a swapped or skipped entry shows in the
        // width and height checks.
        monitors.push_back(FakeMonitor::solid(
            {static_cast<std::int32_t>(i) * 100, 0, 10 + i, 20 + i}, Rgb{1, 2, 3}));
    }
    FakeDisplaySource source(monitors);
    auto infos = listDisplays(source);
    ASSERT_TRUE(infos.ok()) << infos.error();
    ASSERT_EQ(infos->size(), monitors.size());
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((*infos)[i].index, i);
        // Twelve monitors also reach two-digit names such as Display 12.
        EXPECT_EQ((*infos)[i].name, "Display " + std::to_string(i + 1));
        EXPECT_EQ((*infos)[i].width, monitors[i].area.width);
        EXPECT_EQ((*infos)[i].height, monitors[i].area.height);
    }
}

TEST(ListDisplays, AnswersAnEmptyListWhenThereAreNoDisplays) {
    FakeDisplaySource source;
    auto infos = listDisplays(source);
    ASSERT_TRUE(infos.ok()) << infos.error();
    EXPECT_THAT(*infos, IsEmpty());
}

TEST(ListDisplays, PassesAnEnumerationFailureOnUnchanged) {
    FakeDisplaySource source = twoDisplays();
    source.failEnumeration("Could not connect to the X server: the connection failed");
    auto infos = listDisplays(source);
    ASSERT_FALSE(infos.ok());
    EXPECT_EQ(infos.error(), "Could not connect to the X server: the connection failed");
}

TEST(ListDisplays, AsksTheSourceAfreshOnEveryCall) {
    FakeDisplaySource source = twoDisplays();
    ASSERT_EQ(listDisplays(source)->size(), 2u);
    // Adding a monitor between calls must show in the next list, which rules out a cached list.
    source.monitors().push_back(FakeMonitor::solid({0, 1000, 30, 40}, Rgb{9, 9, 9}));
    auto infos = listDisplays(source);
    ASSERT_TRUE(infos.ok()) << infos.error();
    ASSERT_EQ(infos->size(), 3u);
    EXPECT_EQ((*infos)[2].name, "Display 3");
    // Two calls mean two enumerations, and listing never captures.
    EXPECT_EQ(source.enumerateCount(), 2);
    EXPECT_EQ(source.captureCount(), 0);
}

// ---- captureDisplay: which display ----

TEST(CaptureDisplay, CapturesTheDisplayAtTheGivenIndex) {
    FakeDisplaySource source = twoDisplays();
    auto result = captureDisplay(source, 1);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_THAT(source.capturedIndices(), ElementsAre(1u));
    EXPECT_EQ(result->displayIndex, 1u);
    EXPECT_EQ(result->width, 80u);
    EXPECT_EQ(result->height, 60u);
}

TEST(CaptureDisplay, FallsBackToTheFirstDisplayButAnswersTheIndexAsAsked) {
    // Indices 2 and 5 lie past the two displays, and the largest uint64 value is out of range as
    // well.
    for (const std::uint64_t index :
         {std::uint64_t{2}, std::uint64_t{5}, std::numeric_limits<std::uint64_t>::max()}) {
        SCOPED_TRACE(index);
        FakeDisplaySource source = twoDisplays();
        auto result = captureDisplay(source, index);
        ASSERT_TRUE(result.ok()) << result.error();
        // Each of these captures display 0, whose size is 64x48.
        EXPECT_THAT(source.capturedIndices(), ElementsAre(0u));
        // The reported index is the one asked for, not the 0 that was captured.
        EXPECT_EQ(result->displayIndex, index);
        EXPECT_EQ(result->width, 64u);
        EXPECT_EQ(result->height, 48u);
    }
}

TEST(CaptureDisplay, FailsWithNoDisplaysFoundWhenTheListIsEmpty) {
    FakeDisplaySource source;
    auto result = captureDisplay(source, 0);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "No displays found");
    // With an empty list the call fails before any capture is attempted.
    EXPECT_EQ(source.captureCount(), 0);
}

TEST(CaptureDisplay, PassesAnEnumerationFailureOnUnchanged) {
    FakeDisplaySource source = twoDisplays();
    source.failEnumeration("Could not list the displays: X error BadImplementation");
    auto result = captureDisplay(source, 0);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Could not list the displays: X error BadImplementation");
    // A failed enumeration also stops the call before any capture.
    EXPECT_EQ(source.captureCount(), 0);
}

TEST(CaptureDisplay, PassesACaptureFailureOnUnchanged) {
    FakeDisplaySource source = twoDisplays();
    source.failCapture("Could not capture the display: X error BadAlloc");
    auto result = captureDisplay(source, 1);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Could not capture the display: X error BadAlloc");
}

TEST(CaptureDisplay, FailsWithTheSourcesMessageWhenTheDisplayVanishesBeforeCapture) {
    FakeDisplaySource source = twoDisplays();
    source.setVanishedMessage("Could not capture the display: the monitor was unplugged");
    // Display 1 vanishes after the next listing, so the capture is attempted once and the source's
    // own message is passed on.
    source.dropAfterNextEnumeration(1);
    auto result = captureDisplay(source, 1);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Could not capture the display: the monitor was unplugged");
    EXPECT_EQ(source.captureCount(), 1);
}

TEST(CaptureDisplay, ResolvesTheIndexAgainstTheLayoutOfTheMoment) {
    FakeDisplaySource source = twoDisplays();
    // The first call with index 2 falls back to display 0.
    ASSERT_TRUE(captureDisplay(source, 2).ok());
    source.monitors().push_back(FakeMonitor::solid({0, 60, 16, 8}, Rgb{200, 100, 50}));
    auto result = captureDisplay(source, 2);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(source.enumerateCount(), 2);
    // After a third monitor is added, the same index 2 names it and captures it at 16x8.
    EXPECT_THAT(source.capturedIndices(), ElementsAre(0u, 2u));
    EXPECT_EQ(result->width, 16u);
    EXPECT_EQ(result->height, 8u);
}

TEST(CaptureDisplay, PassesTheEncodersMessageOnWhenThePixelsCannotBeEncoded) {
    // A 0x0 frame cannot be encoded. The expected message comes from calling the encoder directly
    // on the same frame, so the test does not fix its wording.
    const MonitorArea empty{0, 0, 0, 0};
    FakeDisplaySource probe({FakeMonitor::solid(empty, Rgb{})});
    auto frame = probe.capture(empty);
    ASSERT_TRUE(frame.ok());
    auto direct = png::encodeRgba(frame->image);
    ASSERT_FALSE(direct.ok());

    FakeDisplaySource source({FakeMonitor::solid(empty, Rgb{})});
    auto result = captureDisplay(source, 0);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), direct.error());
}

TEST(CaptureDisplay, HoldsTheCapturedPixelsOnlyUntilTheDataUrlIsWritten) {
    FakeDisplaySource source = twoDisplays();
    auto result = captureDisplay(source, 0);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(source.captureCount(), 1);
    // liveFrames goes from 1 to 0 only when writeDataUrl runs, so the result keeps the frame alive
    // until then.
    EXPECT_EQ(source.liveFrames(), 1u);
    ASSERT_TRUE(writeDataUrl(*result).ok());
    EXPECT_EQ(source.liveFrames(), 0u);
    EXPECT_FALSE(result->dataUrl.empty());
}

// ---- captureDisplay: the image ----

struct FrameLayout {
    // The pixel format of the fake's frames, and the extra bytes the fake adds at the end of each
    // row.
    PixelFormat format;
    std::size_t rowPadding;
};

class CaptureDisplayImage : public ::testing::TestWithParam<FrameLayout> {};

TEST_P(CaptureDisplayImage, CarriesTheFrameAndMakesItsDataUrlOnlyWhenAsked) {
    // The monitor sits at a negative x, has odd sizes and is second in the list, so index 1 must
    // find it whatever its position.
    const FakeMonitor monitor = FakeMonitor::pattern({-300, 40, 97, 53}, 7);
    FakeDisplaySource source({FakeMonitor::solid({0, 0, 5, 5}, Rgb{1, 1, 1}), monitor});
    source.setFrameFormat(GetParam().format);
    source.setRowPadding(GetParam().rowPadding);

    auto result = captureDisplay(source, 1);
    ASSERT_TRUE(result.ok()) << result.error();
    ASSERT_TRUE(result->frame.has_value());
    // Until writeDataUrl is called the result holds only the frame, and the data URL is still
    // empty.
    EXPECT_TRUE(result->dataUrl.empty());
    const ImageView image = result->frame->image;
    EXPECT_EQ(image.width, 97u);
    EXPECT_EQ(image.height, 53u);
    EXPECT_EQ(image.format, GetParam().format);
    // The expected PNG is encoded from the frame now, before writeDataUrl releases it.
    auto expectedPng = png::encodeRgba(image);
    ASSERT_TRUE(expectedPng.ok()) << expectedPng.error();

    ASSERT_TRUE(writeDataUrl(*result).ok());
    // After writing, the frame is gone and the data URL is exactly the PNG wrapped by encodePng.
    EXPECT_FALSE(result->frame.has_value());
    EXPECT_EQ(result->dataUrl, data_url::encodePng(*expectedPng));
    auto bytes = data_url::decode(result->dataUrl);
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    auto png = test::decodePng(*bytes);
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(png->width, 97u);
    EXPECT_EQ(png->height, 53u);
    // Decoding back to RGBA and comparing with the monitor's own pixels checks that every format
    // and row padding comes out as the same colours.
    EXPECT_EQ(png->rgba, monitor.rgba());
}

// The cases are Bgrx8 without padding and with 12 bytes of padding, Bgra8 without padding, and
// Rgba8 with 4 bytes.
INSTANTIATE_TEST_SUITE_P(Layouts, CaptureDisplayImage,
                         ::testing::Values(FrameLayout{PixelFormat::Bgrx8, 0},
                                           FrameLayout{PixelFormat::Bgrx8, 12},
                                           FrameLayout{PixelFormat::Bgra8, 0},
                                           FrameLayout{PixelFormat::Rgba8, 4}));

// ---- On the wire ----

TEST(DisplaysJson, ACaptureOfTheFakeReadsBackThroughJsonTextUnchanged) {
    FakeDisplaySource source = twoDisplays();
    auto result = captureDisplay(source, 0);
    ASSERT_TRUE(result.ok()) << result.error();
    ASSERT_TRUE(writeDataUrl(*result).ok());
    // toJson takes the result by move, so the data URL is copied first for the comparison
    // afterwards.
    const std::string dataUrl = result->dataUrl;
    auto parsed = json::parse(json::write(toJson(std::move(*result))));
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    auto back = fromJson<CaptureResult>(std::move(*parsed));
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->displayIndex, 0u);
    EXPECT_EQ(back->width, 64u);
    EXPECT_EQ(back->height, 48u);
    EXPECT_EQ(back->dataUrl, dataUrl);
}

}  // namespace
}  // namespace kb::services
