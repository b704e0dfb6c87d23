/*
 * Drives the capture tools through the controllers that toolController returns. A press gives a
 * ToolPress that holds a draft for drag tools, a finished annotation for the marker, or a request
 * to open the text editor. move reshapes the draft from the press point to the pointer, and
 * release returns the annotation, or nothing if the drag was too small. The pencil also thins its
 * points as it moves, and the tool table's colours and cursors and textAnnotation's trimming are
 * checked on their own.
 */
#include <gtest/gtest.h>

#include "../test_support.h"
#include "views/capture/tools/click_tools.h"
#include "views/capture/tools/drag_tools.h"
#include "views/capture/tools/tool_table.h"

namespace kb::views::capture {
namespace {

// Press at `from`, move through `path`, release: what the tool commits.
std::optional<Annotation> drag(Tool tool, Point from, const std::vector<Point>& path,
                               Style style = {}) {
    const ToolController& c = toolController(tool);
    // The third argument becomes a marker's number (see ClickTools); drags pass 1.
    ToolPress pressed = c.press(from, style, 1);
    // Tools that place or type on press give no draft, so there is nothing to drag.
    if (!pressed.draft) return std::nullopt;
    Annotation draft = *pressed.draft;
    // Each move passes the press point along with the pointer. For the arrow only the last move
    // counts, as the case that goes out to 300,300 and back to 101,101 shows.
    for (Point q : path) c.move(draft, from, q);
    return c.release(draft);
}

// Boxes need both sides over 6 px: 6 x 40 is dropped, while 7 x 7 commits in either direction. An
// arrow needs a length over 6: 6 is dropped and √50 ≈ 7.07 commits. The pencil sums the points it
// kept: 2 + 2 + 2 = 6 is dropped, and a further point 1.6 back makes 7.6 and commits. Moves under
// 1.5 px add nothing, so the last pencil case keeps no length at all.
TEST(ToolThresholds, dragsOfSixPixelsOrLessAreDroppedAndLargerOnesCommitted) {
    struct Case {
        Tool tool;
        std::vector<Point> path;  // from (100, 100)
        bool commits;
    };
    const std::vector<Case> cases = {
        {Tool::Rectangle, {{106, 140}}, false},
        {Tool::Rectangle, {{140, 106}}, false},
        {Tool::Rectangle, {{107, 107}}, true},
        {Tool::Rectangle, {{93, 93}}, true},
        {Tool::Blur, {{106, 140}}, false},
        {Tool::Blur, {{107, 107}}, true},
        {Tool::Highlight, {{106, 140}}, false},
        {Tool::Highlight, {{107, 107}}, true},
        {Tool::Arrow, {{106, 100}}, false},
        {Tool::Arrow, {{100, 94}}, false},
        {Tool::Arrow, {{105, 105}}, true},
        {Tool::Arrow, {{300, 300}, {101, 101}}, false},
        // A pencil counts its path, not the distance between its ends.
        {Tool::Pencil, {{102, 100}, {104, 100}, {106, 100}}, false},
        {Tool::Pencil, {{102, 100}, {104, 100}, {106, 100}, {104.4, 100}}, true},
        {Tool::Pencil, {{100.5, 100}, {101, 100}, {101.4, 100}}, false},
    };
    for (const Case& c : cases) {
        const auto committed = drag(c.tool, {100, 100}, c.path);
        EXPECT_EQ(committed.has_value(), c.commits)
            << toolName(c.tool) << " to " << c.path.back().x << "," << c.path.back().y;
    }
}

TEST(ToolThresholds, theDraftCarriesTheStyleOfItsTool) {
    // The last Style field shows up as the size of markers and text notes in the tests below.
    const Style style{kBlue, 6, ShapeKind::FilledEllipse, LineStyle::DoubleArrow, 20};
    const auto box = drag(Tool::Rectangle, {10, 50}, {{40, 20}}, style);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->color, kBlue);
    // Pressing at 10,50 and releasing at 40,20 normalises to a box with its top-left at 10,20 and
    // sides of 30. The arrow keeps its ends in drag order.
    EXPECT_EQ(std::get<RectangleShape>(box->body),
              (RectangleShape{{10, 20, 30, 30}, 6, ShapeKind::FilledEllipse}));
    const auto line = drag(Tool::Arrow, {10, 50}, {{40, 20}}, style);
    EXPECT_EQ(std::get<ArrowShape>(line->body),
              (ArrowShape{{10, 50}, {40, 20}, 6, LineStyle::DoubleArrow}));
    const auto area = drag(Tool::Highlight, {10, 50}, {{40, 20}}, style);
    EXPECT_EQ(area->type(), AnnotationType::Highlight);
    EXPECT_EQ(std::get<HighlightArea>(area->body).strokeWidth, 6);
}

// A move adds a point only when it lies at least 1.5 px from the last kept point, not from the
// last move. In 1,0 then 2,0 then 2.5,0, the 1 is dropped, 2 is 2 px from the start and kept, and
// 2.5 is 0.5 from 2 and dropped. Exactly 1.5 is kept, and a repeated point adds nothing.
TEST(PencilThinning, movesUnderOneAndAHalfPixelsFromTheLastPointAddNothing) {
    struct Case {
        std::vector<Point> moves;
        std::vector<Point> expected;  // after the press point, which starts the stroke twice
    };
    const std::vector<Case> cases = {
        {{{1, 0}}, {}},
        {{{1.5, 0}}, {{1.5, 0}}},
        {{{1, 1}}, {}},                // 1.41
        {{{1.1, 1.1}}, {{1.1, 1.1}}},  // 1.56
        {{{1, 0}, {2, 0}, {2.5, 0}}, {{2, 0}}},
        {{{0, 3}, {0, 4}, {0, 4.6}}, {{0, 3}, {0, 4.6}}},
        {{{5, 5}, {5, 5}, {6, 5}}, {{5, 5}}},
    };
    const ToolController& pencil = toolController(Tool::Pencil);
    for (const Case& c : cases) {
        Annotation draft = *pencil.press({0, 0}, {}, 1).draft;
        for (Point q : c.moves) pencil.move(draft, {0, 0}, q);
        std::vector<Point> expected = {{0, 0}, {0, 0}};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(std::get<PencilStroke>(draft.body).points, expected)
            << "last move " << c.moves.back().x << "," << c.moves.back().y;
    }
}

// Only the highlighter defaults to yellow, and only the two typing tools show a text cursor.
TEST(ToolTable, eachToolHasItsDefaultColourAndCursor) {
    for (Tool t : kTools) {
        EXPECT_EQ(defaultColor(t), t == Tool::Highlight ? kYellow : kRed) << toolName(t);
        const bool typing = t == Tool::Text || t == Tool::Callout;
        EXPECT_EQ(stageCursor(t), typing ? StageCursor::TextBeam : StageCursor::Crosshair)
            << toolName(t);
    }
}

// The marker is complete on press: its number comes from the press's third argument and its size
// from the style. Text and callout only ask for the editor and yield neither a draft nor an
// annotation.
TEST(ClickTools, aMarkerIsPlacedAtOnceWhileTextToolsOpenTheEditor) {
    const Style style{kGreen, 2, ShapeKind::Rectangle, LineStyle::Arrow, 24};
    const ToolPress marker = toolController(Tool::Marker).press({5, 6}, style, 7);
    ASSERT_TRUE(marker.placed);
    EXPECT_EQ(marker.placed->color, kGreen);
    EXPECT_EQ(std::get<NumberMarker>(marker.placed->body), (NumberMarker{{5, 6}, 7, 24}));
    for (Tool t : {Tool::Text, Tool::Callout}) {
        const ToolPress press = toolController(t).press({5, 6}, style, 7);
        EXPECT_TRUE(press.opensTextEditor);
        EXPECT_FALSE(press.draft || press.placed);
    }
}

TEST(TextCommit, whiteSpaceIsTrimmedAndNothingIsLeftOfOnlyWhiteSpace) {
    const Style style{kWhite, 2, ShapeKind::Rectangle, LineStyle::Arrow, 40};
    struct Case {
        std::string typed;
        std::optional<std::string> kept;
    };
    const std::vector<Case> cases = {
        {"  Hello world \t", "Hello world"}, {"     ", std::nullopt}, {"", std::nullopt},
        {"\t \u00a0\u2003", std::nullopt},   {"\u00a0x\u00a0", "x"},  {"Grüße ", "Grüße"},
        {"\u3000Note\u2029\n", "Note"},      {" x\xff ", "x\xff"},    {"\xe2\x80", "\xe2\x80"},
    };
    for (const Case& c : cases) {
        // false asks for a TextNote; true, used below, asks for a CalloutNote with the same
        // trimming.
        const auto a = textAnnotation(false, {3, 4}, c.typed, style);
        ASSERT_EQ(a.has_value(), c.kept.has_value()) << c.typed;
        if (!a) continue;
        EXPECT_EQ(std::get<TextNote>(a->body), (TextNote{{3, 4}, *c.kept, 40}));
        EXPECT_EQ(a->color, kWhite);
    }
    const auto callout = textAnnotation(true, {1, 2}, " Look ", style);
    EXPECT_EQ(std::get<CalloutNote>(callout->body), (CalloutNote{{1, 2}, "Look", 40}));
}

}  // namespace
}  // namespace kb::views::capture
