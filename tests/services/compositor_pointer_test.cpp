/*
 * Tests how the top-left corner of the focused output is read from a compositor's output list
 * given as JSON, and how the pointer locator reports what it cannot reach. A Sway-shaped list
 * nests the position under rect, while a Hyprland-shaped one has x and y at the top level, and
 * both shapes parse. A list with no focused entry, or whose focused entry has no position, gives
 * an empty optional. Text that is not a JSON list is an error.
 */
#include <gtest/gtest.h>

#include "services/wayland/compositor_pointer_locator.h"

namespace kb::services::wayland {
namespace {

TEST(FocusedOutputCorner, IsTheCornerOfSwaysFocusedOutput) {
    const std::string outputs = R"([
      {"name": "HEADLESS-1", "active": true, "focused": false,
       "rect": {"x": 0, "y": 0, "width": 1280, "height": 720}},
      {"name": "HEADLESS-2", "active": true, "focused": true,
       "rect": {"x": 1280, "y": 0, "width": 1920, "height": 1080}}])";
    auto corner = focusedOutputCorner(outputs);
    ASSERT_TRUE(corner.ok()) << corner.error();
    // The second output is the focused one, so the corner is its rect origin, 1280,0, not the
    // first output's 0,0.
    EXPECT_EQ(*corner, std::optional<DesktopPoint>(DesktopPoint{1280, 0}));
}

TEST(FocusedOutputCorner, IsTheCornerOfHyprlandsFocusedMonitor) {
    const std::string monitors = R"([
      {"id": 0, "name": "DP-1", "x": 0, "y": 0, "width": 2560, "focused": false},
      {"id": 1, "name": "DP-2", "x": -1920, "y": 200, "width": 1920, "focused": true}])";
    auto corner = focusedOutputCorner(monitors);
    ASSERT_TRUE(corner.ok()) << corner.error();
    // Negative coordinates come through as they are: a monitor placed left of and below the origin
    // gives -1920,200.
    EXPECT_EQ(*corner, std::optional<DesktopPoint>(DesktopPoint{-1920, 200}));
}

TEST(FocusedOutputCorner, KnowsNothingWithoutAFocusedOutputAndRefusesWhatIsNoList) {
    auto none = focusedOutputCorner(R"([{"name": "A", "focused": false, "x": 0, "y": 0}])");
    ASSERT_TRUE(none.ok()) << none.error();
    EXPECT_FALSE(none->has_value());
    auto noPlace = focusedOutputCorner(R"([{"name": "A", "focused": true}])");
    ASSERT_TRUE(noPlace.ok()) << noPlace.error();
    EXPECT_FALSE(noPlace->has_value());
    // A single object is refused even though it says focused, because only a list is accepted.
    EXPECT_FALSE(focusedOutputCorner(R"({"focused": true})").ok());
    EXPECT_FALSE(focusedOutputCorner("not json").ok());
}

TEST(CompositorPointerLocator, KnowsNothingOnACompositorWithoutASocketItSpeaks) {
    // With no socket paths at all, the locator reports success with no point rather than an error.
    CompositorPointerLocator locator(CompositorSockets{});
    auto where = locator.locate();
    ASSERT_TRUE(where.ok()) << where.error();
    EXPECT_FALSE(where->has_value());
}

TEST(CompositorPointerLocator, SaysWhyWhenTheCompositorsSocketIsGone) {
    CompositorPointerLocator locator(CompositorSockets{"/nonexistent/sway-ipc.sock", {}, {}});
    auto where = locator.locate();
    ASSERT_FALSE(where.ok());
    // The error text must name the socket path that could not be reached.
    EXPECT_NE(where.error().find("/nonexistent/sway-ipc.sock"), std::string::npos) << where.error();
}

}  // namespace
}  // namespace kb::services::wayland
