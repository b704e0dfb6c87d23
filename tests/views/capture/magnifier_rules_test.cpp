/*
 * Tests the rules of the loupe, the magnifier shown while a capture area is chosen. The tests
 * cover which editor states show it, how a stage point maps to a capture pixel, where it sits
 * relative to the pointer and how a colour is written as hex.
 */
#include "views/capture/magnifier_rules.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace kb::views::capture {
namespace {

TEST(Loupe, showsWhileTheAreaIsChosenAndNeverWhileEditingOrBusy) {
    struct Case {
        const char* what;
        EditorState state;
        bool shown;
    };
    // openCapture with no area gives the choosing state; with an area it gives the editing state.
    // The other states are copies of these with one field changed.
    EditorState selecting = testing::openCapture();
    EditorState drawing = selecting;
    drawing.drag = DrawGesture{{10, 10}};
    drawing.selection = Rect{10, 10, 50, 50};
    EditorState editing = testing::openCapture(Rect{100, 100, 300, 200});
    EditorState resizing = editing;
    resizing.drag = SelectionResize{Handle::SE, Rect{100, 100, 300, 200}};
    // Resizing by a handle shows the loupe even though an area exists and the tool is Crop.
    resizing.tools.tool = Tool::Crop;
    EditorState annotating = editing;
    annotating.drag = DrawGesture{{120, 120}};
    EditorState busy = selecting;
    busy.session.busy = true;
    EditorState idle;
    EditorState loading = selecting;
    loading.session.imageLoaded = false;
    const Case cases[] = {
        {"choosing the area", selecting, true},
        {"drawing the area", drawing, true},
        {"resizing it by a handle", resizing, true},
        {"an area chosen: editing", editing, false},
        {"drawing an annotation", annotating, false},
        {"an action runs", busy, false},
        {"no capture", idle, false},
        {"the picture not yet loaded", loading, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(loupeShown(c.state), c.shown);
    }
}

TEST(Loupe, findsThePhysicalPixelUnderAStagePoint) {
    struct Case {
        Point stage;
        Size stageSize;
        int w, h;
        std::optional<PixelPoint> pixel;
    };
    // The stage point is scaled by image size / stage size and floored: 100.7 × 2 = 201.4 → 201,
    // 10 × 1.5 = 15. The far edge is clamped to the last pixel. A negative point or a zero stage
    // gives no pixel.
    const Case cases[] = {
        {{0, 0}, {1280, 720}, 1280, 720, PixelPoint{0, 0}},
        {{100.7, 50.2}, {1280, 720}, 1280, 720, PixelPoint{100, 50}},
        {{100.7, 50.2}, {1280, 720}, 2560, 1440, PixelPoint{201, 100}},  // scale 2
        {{10, 10}, {1280, 720}, 1920, 1080, PixelPoint{15, 15}},         // scale 1.5
        {{1280, 720}, {1280, 720}, 1280, 720, PixelPoint{1279, 719}},    // the far edge
        {{-1, 5}, {1280, 720}, 1280, 720, std::nullopt},
        {{5, 5}, {0, 0}, 1280, 720, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stage.x) + "," + std::to_string(c.stage.y));
        EXPECT_EQ(physicalPixel(c.stage, c.stageSize, c.w, c.h), c.pixel);
    }
}

TEST(Loupe, sitsBelowRightOfThePointerAndFlipsNearTheEdges) {
    const Size loupe{124, 158};
    const Size window{1280, 720};
    struct Case {
        const char* what;
        Point pointer;
        Point at;
    };
    // The loupe sits 20 px right of and below the pointer. It flips to the other side when it
    // would pass the window edge: 1200 + 20 + 124 > 1280, so x is 1200 - 20 - 124 = 1056.
    const Case cases[] = {
        {"room everywhere", {100, 100}, {120, 120}},
        {"near the right edge: to the left", {1200, 100}, {1200 - 20 - 124, 120}},
        {"near the bottom: above", {100, 650}, {120, 650 - 20 - 158}},
        {"in the corner: both", {1270, 710}, {1270 - 20 - 124, 710 - 20 - 158}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Point at = loupePosition(c.pointer, loupe, window);
        EXPECT_DOUBLE_EQ(at.x, c.at.x);
        EXPECT_DOUBLE_EQ(at.y, c.at.y);
    }
    // A window smaller than the loupe keeps it at its top-left.
    const Point tiny = loupePosition({50, 50}, loupe, {100, 100});
    EXPECT_DOUBLE_EQ(tiny.x, 0);
    EXPECT_DOUBLE_EQ(tiny.y, 0);
    // Each channel is written as two lower-case hex digits after '#'.
    EXPECT_EQ(hexColor({0x1a, 0x2b, 0xff}), "#1a2bff");
}

}  // namespace
}  // namespace kb::views::capture
