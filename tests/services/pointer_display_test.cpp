/*
 * Checks how a desktop point is mapped to a monitor index and how the pointer's display is found
 * from a display source and a pointer locator. The cases include those that answer no display and
 * errors that are passed up unchanged.
 */
#include "services/pointer_display.h"

#include <gtest/gtest.h>

#include "services/fakes/fake_display_source.h"
#include "services/fakes/fake_pointer_locator.h"

namespace kb::services {
namespace {

TEST(MonitorAt, FindsTheMonitorHoldingThePoint) {
    // Not in geometric order, with a gap between the second and the third.
    const std::vector<MonitorArea> monitors = {
        {1920, 0, 2560, 1440}, {0, 0, 1920, 1080}, {4600, 0, 800, 600}};
    struct Case {
        DesktopPoint at;
        std::optional<std::size_t> expected;
    };
    // Areas are origin plus size with exclusive far edges: the first spans x 1920 to 4479, so 4479
    // hits, 4500 falls in the gap before 4600, and 5400 is just past the third.
    const Case cases[] = {
        {{0, 0}, 1},      {{1919, 1079}, 1}, {{1920, 0}, 0}, {{4479, 1439}, 0}, {{100, 1200}, {}},
        {{4500, 10}, {}}, {{4600, 0}, 2},    {{-1, 0}, {}},  {{5399, 599}, 2},  {{5400, 599}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.x) + "," + std::to_string(c.at.y));
        EXPECT_EQ(monitorAt(monitors, c.at), c.expected);
    }
}

TEST(MonitorAt, PrefersTheMonitorThatStartsAtThePointWhereAreasOverlap) {
    // A Wayland output at 1.5: placed by its logical width 1280, measured as 1920 pixels.
    const std::vector<MonitorArea> monitors = {{0, 0, 1920, 1080}, {1280, 0, 1920, 1080}};
    // The point 1280,0 lies inside both areas; the second starts exactly there and wins, while the
    // origin still picks the first.
    EXPECT_EQ(monitorAt(monitors, {1280, 0}), 1u);
    EXPECT_EQ(monitorAt(monitors, {0, 0}), 0u);
}

TEST(PointerDisplay, AnswersTheIndexOfTheDisplayUnderThePointer) {
    FakeDisplaySource displays(
        {FakeMonitor::solid({0, 0, 100, 50}, {}), FakeMonitor::solid({100, 0, 200, 80}, {})});
    FakePointerLocator pointer;
    pointer.moveTo(DesktopPoint{150, 20});
    auto index = pointerDisplay(displays, pointer);
    ASSERT_TRUE(index.ok()) << index.error();
    // x 150 is inside the second display, which spans 100 to 299.
    EXPECT_EQ(*index, std::optional<std::uint64_t>(1));
}

TEST(PointerDisplay, KnowsNothingWhenThePointerIsNowhereOrOffEveryDisplay) {
    FakeDisplaySource displays({FakeMonitor::solid({0, 0, 100, 50}, {})});
    FakePointerLocator pointer;
    auto unknown = pointerDisplay(displays, pointer);
    ASSERT_TRUE(unknown.ok()) << unknown.error();
    EXPECT_FALSE(unknown->has_value());
    // With no pointer position the displays are not enumerated at all.
    EXPECT_EQ(displays.enumerateCount(), 0);

    pointer.moveTo(DesktopPoint{500, 500});
    auto outside = pointerDisplay(displays, pointer);
    ASSERT_TRUE(outside.ok()) << outside.error();
    EXPECT_FALSE(outside->has_value());
}

TEST(PointerDisplay, PassesOnTheFailuresOfTheLocatorAndTheDisplays) {
    FakeDisplaySource displays({FakeMonitor::solid({0, 0, 100, 50}, {})});
    FakePointerLocator pointer;
    pointer.moveTo(DesktopPoint{1, 1});
    pointer.failWith("no pointer here");
    auto lost = pointerDisplay(displays, pointer);
    ASSERT_FALSE(lost.ok());
    EXPECT_EQ(lost.error(), "no pointer here");

    // Clearing the locator's failure lets the enumeration error through.
    pointer.failWith(std::nullopt);
    displays.failEnumeration("RandR failed");
    auto noList = pointerDisplay(displays, pointer);
    ASSERT_FALSE(noList.ok());
    EXPECT_EQ(noList.error(), "RandR failed");
}

}  // namespace
}  // namespace kb::services
