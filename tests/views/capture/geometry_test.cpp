/*
 * Tests the capture editor's plain geometry functions. They normalise a dragged rectangle, decide
 * whether a selection is big enough and place and move the eight resize handles. They pin pointer
 * points to the stage, move or resize the selection with arrow keys, and size and place the
 * dimensions label.
 */
#include "views/capture/geometry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "test_support.h"

namespace kb::views::capture {
namespace {

TEST(SelectionGeometry, theSpannedRectangleIsNormalisedWhicheverWayTheDragGoes) {
    struct Case {
        Point a, b;
        Rect expected;
    };
    // The result always takes the smaller coordinate as its corner and positive sides, whichever
    // corner the drag starts from.
    const std::vector<Case> cases = {
        {{10, 20}, {110, 70}, {10, 20, 100, 50}},  // down right
        {{110, 70}, {10, 20}, {10, 20, 100, 50}},  // up left
        {{110, 20}, {10, 70}, {10, 20, 100, 50}},  // down left
        {{10, 70}, {110, 20}, {10, 20, 100, 50}},  // up right
        {{33.5, 8}, {33.5, 8}, {33.5, 8, 0, 0}},   // a click
    };
    for (const Case& c : cases) EXPECT_EQ(spanRect(c.a, c.b), c.expected);
}

TEST(SelectionGeometry, aSelectionIsValidOnlyWhenBothSidesExceedSixPixels) {
    // A side of exactly 6 fails and 6.5 passes, so the rule is strictly greater than 6. A missing
    // selection is invalid.
    EXPECT_FALSE(isValidSelection(Rect{0, 0, 6, 40}));
    EXPECT_FALSE(isValidSelection(Rect{0, 0, 40, 6}));
    EXPECT_FALSE(isValidSelection(Rect{0, 0, 0, 0}));
    EXPECT_TRUE(isValidSelection(Rect{0, 0, 6.5, 7}));
    EXPECT_TRUE(isValidSelection(Rect{0, 0, 7, 7}));
    EXPECT_FALSE(isValidSelection(std::optional<Rect>{}));
}

TEST(SelectionGeometry, handlesSitOnTheCornersAndEdgeMiddlesInCompassOrder) {
    const Rect r{10, 20, 100, 50};
    // Clockwise from the top-left. The middles are at x 10 + 100 / 2 = 60 and y 20 + 50 / 2 = 45.
    const std::vector<std::pair<std::string, Point>> expected = {
        {"nw", {10, 20}},  {"n", {60, 20}}, {"ne", {110, 20}}, {"e", {110, 45}},
        {"se", {110, 70}}, {"s", {60, 70}}, {"sw", {10, 70}},  {"w", {10, 45}},
    };
    for (std::size_t i = 0; i < kHandles.size(); ++i) {
        EXPECT_EQ(handleName(kHandles[i]), expected[i].first);
        EXPECT_EQ(handlePoint(r, kHandles[i]), expected[i].second) << expected[i].first;
    }
}

TEST(SelectionGeometry, eachHandleMovesOnlyTheEdgesItNamesAndFlipsPastTheOppositeOne) {
    const Rect initial{100, 100, 50, 40};  // right 150, bottom 140
    struct Case {
        Handle handle;
        Point pointer;
        Rect expected;
    };
    // The named edges follow the pointer and the opposite edges stay: NW to 90,80 against the
    // fixed corner 150,140 gives 60 x 60. Edge handles ignore the other axis, so N ignores x 0.
    // Past the opposite edge the box is rebuilt between that edge and the pointer: E at 60 against
    // left 100 gives 60,100,40,40.
    const std::vector<Case> cases = {
        {Handle::NW, {90, 80}, {90, 80, 60, 60}},
        {Handle::N, {0, 120}, {100, 120, 50, 20}},
        {Handle::NE, {160, 95}, {100, 95, 60, 45}},
        {Handle::E, {130, 999}, {100, 100, 30, 40}},
        {Handle::SE, {200, 200}, {100, 100, 100, 100}},
        {Handle::S, {-5, 150}, {100, 100, 50, 50}},
        {Handle::SW, {110, 130}, {110, 100, 40, 30}},
        {Handle::W, {120, 0}, {120, 100, 30, 40}},
        // nw dragged beyond the bottom-right corner: the box between that corner and the pointer
        {Handle::NW, {170, 160}, {150, 140, 20, 20}},
        {Handle::E, {60, 120}, {60, 100, 40, 40}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resizeByHandle(initial, c.handle, c.pointer), c.expected) << handleName(c.handle);
}

TEST(SelectionGeometry, aStagePointIsPinnedToTheStageEdges) {
    const Rect stage{0, 0, 800, 600};
    EXPECT_EQ(stagePoint({120.5, 44}, stage), (Point{120.5, 44}));
    EXPECT_EQ(stagePoint({-30, 700}, stage), (Point{0, 600}));
    EXPECT_EQ(stagePoint({900, -1}, stage), (Point{800, 0}));
    // The stage origin is subtracted first (50 - 10 = 40, 50 - 20 = 30), then the point is clamped
    // to 0..width and 0..height.
    EXPECT_EQ(stagePoint({50, 50}, Rect{10, 20, 100, 100}), (Point{40, 30}));
}

TEST(SelectionGeometry, nudgingMovesOrResizesAndNeverLeavesTheStage) {
    const Size stage{800, 600};
    struct Case {
        const char* what;
        std::optional<Rect> selection;
        NudgeKeys keys;
        std::optional<Rect> expected;
    };
    // Arrows move by 1, or by 10 with ctrl. Shift moves the right or bottom edge instead, never
    // below 4 px. Moves are clamped to the 800 x 600 stage: 745 + 10 = 755 would end at 805, so x
    // stops at 750. A selection wider than the stage is pinned to x 0.
    const std::vector<Case> cases = {
        {"right moves by one", Rect{10, 10, 50, 50}, {ArrowKey::Right}, Rect{11, 10, 50, 50}},
        {"ctrl+up moves by ten",
         Rect{10, 30, 50, 50},
         {ArrowKey::Up, false, true},
         Rect{10, 20, 50, 50}},
        {"left stops at the left edge",
         Rect{0.5, 10, 50, 50},
         {ArrowKey::Left},
         Rect{0, 10, 50, 50}},
        {"ctrl+right stops at the right edge",
         Rect{745, 10, 50, 50},
         {ArrowKey::Right, false, true},
         Rect{750, 10, 50, 50}},
        {"ctrl+down stops at the bottom edge",
         Rect{10, 545, 50, 50},
         {ArrowKey::Down, false, true},
         Rect{10, 550, 50, 50}},
        {"shift+right widens", Rect{10, 10, 50, 50}, {ArrowKey::Right, true}, Rect{10, 10, 51, 50}},
        {"shift+left on 5 px stops at 4",
         Rect{10, 10, 5, 50},
         {ArrowKey::Left, true},
         Rect{10, 10, 4, 50}},
        {"shift+left on 4 px stays at 4",
         Rect{10, 10, 4, 50},
         {ArrowKey::Left, true, true},
         Rect{10, 10, 4, 50}},
        {"shift+ctrl+up on 8 px stops at 4",
         Rect{10, 10, 50, 8},
         {ArrowKey::Up, true, true},
         Rect{10, 10, 50, 4}},
        {"shift+right stops at the stage edge",
         Rect{790, 10, 8, 50},
         {ArrowKey::Right, true, true},
         Rect{790, 10, 10, 50}},
        {"a selection wider than the stage moves to x 0",
         Rect{5, 0, 900, 50},
         {ArrowKey::Right},
         Rect{0, 0, 900, 50}},
        {"without a selection nothing happens", std::nullopt, {ArrowKey::Down}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nudgeSelection(c.selection, c.keys, stage), c.expected) << c.what;
}

TEST(SizeLabel, theTextIsInImagePixelsWithoutSpaces) {
    struct Case {
        Rect selection;
        std::optional<Size> natural;
        Size stage;
        std::string expected;
    };
    // Sides are scaled by image size / stage size, 3840 / 2560 = 1.5, so 200 becomes 300, then
    // rounded: 10.4 → 10, 10.5 → 11. Each side is at least 1. Without a known image size the stage
    // size is used, so the scale is 1.
    const std::vector<Case> cases = {
        {{0, 0, 200, 100}, Size{3840, 2160}, {2560, 1440}, "300x150"},  // display at 150 %
        {{0, 0, 1280, 720}, Size{1920, 1080}, {1920, 1080}, "1280x720"},
        {{0, 0, 10.4, 10.5}, Size{100, 100}, {100, 100}, "10x11"},
        {{0, 0, 0.2, 0}, Size{100, 100}, {100, 100}, "1x1"},
        {{0, 0, 200.6, 99.4}, std::nullopt, {2560, 1440}, "201x99"},  // image size not known yet
        {{0, 0, 0, 0}, std::nullopt, {0, 0}, "1x1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sizeLabelText(c.selection, c.natural, c.stage), c.expected);
}

TEST(SizeLabel, itSitsAboveTheSelectionKeptInsideTheWindow) {
    // The label goes 28 above the top (200 → 172) at the left edge. x is kept between 8 and window
    // width - 100 (1920 - 100 = 1820), and y never goes above 8. In a 60-wide window the lower
    // bound wins, so x is 8.
    EXPECT_EQ(sizeLabelPosition({300, 200, 50, 50}, 1920), (Point{300, 172}));
    EXPECT_EQ(sizeLabelPosition({2, 10, 50, 50}, 1920), (Point{8, 8}));
    EXPECT_EQ(sizeLabelPosition({1900, 500, 10, 10}, 1920), (Point{1820, 472}));
    EXPECT_EQ(sizeLabelPosition({50, 500, 10, 10}, 60), (Point{8, 472}));
}

}  // namespace
}  // namespace kb::views::capture
