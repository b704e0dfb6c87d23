/*
 * Checks how annotations are kept inside a crop selection, shifted, and resized by their handles.
 * keepInsideSelection moves a box inside the selection and shrinks it to the selection when it is
 * larger; arrows and pencil strokes keep their length or shape and are only moved, and anchored
 * notes have just their anchor point clamped. Without a valid selection nothing changes. The
 * handle tests cover the eight handles that only the rectangle kinds have, their names, and how a
 * rectangle flips when a handle is dragged past the opposite edge.
 */
#include "views/capture/edit/keep_inside.h"

#include <gtest/gtest.h>

#include "../test_support.h"
#include "views/capture/edit/annotation_handles.h"

namespace kb::views::capture {
namespace {

using namespace testing;

const Rect kSelection{100, 100, 200, 100};  // right edge 300, bottom 200

TEST(KeepInsideSelection, rectanglesAreFittedAndOneLargerThanTheSelectionShrinksToIt) {
    struct Case {
        const char* what;
        Rect box;
        Rect expected;
    };
    const std::vector<Case> cases = {
        {"inside stays", {120, 120, 50, 50}, {120, 120, 50, 50}},
        {"past the right edge stops at it", {280, 120, 50, 50}, {250, 120, 50, 50}},
        {"past the top-left corner", {90, 80, 50, 50}, {100, 100, 50, 50}},
        {"wider than the selection", {50, 120, 400, 50}, {100, 120, 200, 50}},
        {"larger both ways", {0, 0, 1000, 1000}, {100, 100, 200, 100}},
    };
    for (const Case& c : cases) {
        // Each case is checked for rectangle, blur and highlight, which must all fit the same way.
        for (const Annotation& a : {rectangle(c.box), blur(c.box), highlight(c.box)}) {
            EXPECT_EQ(*rectOf(keepInsideSelection(a, kSelection)), c.expected)
                << c.what << " (" << typeName(a.type()) << ")";
        }
    }
}

TEST(KeepInsideSelection, anArrowLongerThanTheSelectionPinsItsLeftEndAndKeepsItsLength) {
    // Starting 50 left of the selection, the arrow moves right by 50, so its end goes from 400 to
    // 450 and sticks out.
    const Annotation longer = arrow({50, 150}, {400, 160});
    const auto moved = std::get<ArrowShape>(keepInsideSelection(longer, kSelection).body);
    EXPECT_EQ(moved.start, (Point{100, 150}));
    EXPECT_EQ(moved.end, (Point{450, 160})) << "the right end sticks out";

    // The lower end at y=230 is 30 below the bottom edge at 200, so both ends move up by 30.
    const Annotation backwards = arrow({290, 195}, {250, 230});
    const auto fitted = std::get<ArrowShape>(keepInsideSelection(backwards, kSelection).body);
    EXPECT_EQ(fitted.start, (Point{290, 165}));
    EXPECT_EQ(fitted.end, (Point{250, 200}));
}

TEST(KeepInsideSelection, aPencilStrokeIsShiftedByItsBoundingBoxWithoutMargin) {
    // The stroke's box spans x 290 to 320, 20 past the right edge, so every point moves left by
    // 20.
    const Annotation stroke = pencil({{290, 120}, {320, 130}, {310, 150}});
    const auto moved = std::get<PencilStroke>(keepInsideSelection(stroke, kSelection).body);
    EXPECT_EQ(moved.points, (std::vector<Point>{{270, 120}, {300, 130}, {290, 150}}));
    // Taller than the selection, the stroke has its top pinned at 100 (a move of 50 down), so its
    // bottom ends at 450.
    const Annotation tall = pencil({{150, 50}, {160, 400}});
    EXPECT_EQ(std::get<PencilStroke>(keepInsideSelection(tall, kSelection).body).points,
              (std::vector<Point>{{150, 100}, {160, 450}}));
}

TEST(KeepInsideSelection, anchorsAreClampedAndTheirTextMayStillReachBeyond) {
    // The anchor (350,50) is clamped to the selection's top-right corner (300,100).
    EXPECT_EQ(std::get<TextNote>(keepInsideSelection(text({350, 50}, "hi"), kSelection).body).at,
              (Point{300, 100}));
    EXPECT_EQ(
        std::get<CalloutNote>(keepInsideSelection(callout({10, 150}, "c"), kSelection).body).at,
        (Point{100, 150}));
    EXPECT_EQ(
        std::get<NumberMarker>(keepInsideSelection(marker({299, 201}, 1), kSelection).body).at,
        (Point{299, 200}));
}

TEST(KeepInsideSelection, withoutAValidSelectionNothingIsKeptAnywhere) {
    const Annotation far = rectangle({0, 0, 1000, 1000});
    EXPECT_EQ(keepInsideSelection(far, std::nullopt), far);
    // A selection only 6 wide counts as invalid here, so the annotation is returned unchanged.
    EXPECT_EQ(keepInsideSelection(far, Rect{100, 100, 6, 200}), far);
}

TEST(Shifting, everyTypeMovesAsAWhole) {
    EXPECT_EQ(*rectOf(shifted(rectangle({1, 2, 3, 4}), 10, 20)), (Rect{11, 22, 3, 4}));
    const auto a = std::get<ArrowShape>(shifted(arrow({1, 2}, {3, 4}), 10, 20).body);
    EXPECT_EQ(a.start, (Point{11, 22}));
    EXPECT_EQ(a.end, (Point{13, 24}));
    EXPECT_EQ(std::get<PencilStroke>(shifted(pencil({{0, 0}, {1, 1}}), -1, 1).body).points,
              (std::vector<Point>{{-1, 1}, {0, 2}}));
    EXPECT_EQ(std::get<NumberMarker>(shifted(marker({5, 5}, 2), 1, 1).body).at, (Point{6, 6}));
}

TEST(AnnotationHandles, onlyTheRectangleKindsHaveTheirEightNamedHandles) {
    const std::vector<HandleSpot> spots = annotationHandles(blur({10, 20, 100, 50}));
    ASSERT_EQ(spots.size(), 8u);
    EXPECT_EQ(spots[0].handle, Handle::NW);
    // For the box {10,20,100,50}, the mid-right handle is at x 10+100=110 and y 20+50/2=45.
    EXPECT_EQ(spots[3].at, (Point{110, 45})) << "e sits mid-right";
    // The mid-bottom handle is at x 10+100/2=60 and y 20+50=70.
    EXPECT_EQ(spots[5].at, (Point{60, 70})) << "s sits mid-bottom";
    EXPECT_TRUE(annotationHandles(arrow({0, 0}, {50, 50})).empty());
    EXPECT_TRUE(annotationHandles(marker({0, 0}, 1)).empty());
    EXPECT_EQ(annotationHandleName(AnnotationType::Rectangle, Handle::NW), "Resize Rectangle nw");
    EXPECT_EQ(annotationHandleName(AnnotationType::Blur, Handle::SE), "Resize Blur area se");
    EXPECT_EQ(annotationHandleName(AnnotationType::Highlight, Handle::W), "Resize Highlight w");
}

TEST(AnnotationHandles, draggingAHandleAcrossTheOppositeEdgeFlipsTheRect) {
    const Annotation box = rectangle({100, 100, 50, 40});
    // Dragging E to x=80 crosses the left edge at 100, so the box now runs from 80 to 100, 20
    // wide; the point's y is ignored.
    EXPECT_EQ(*rectOf(resizedByHandle(box, Handle::E, {80, 500})), (Rect{80, 100, 20, 40}));
    // Dragging NW past the fixed SE corner (150,140) to (170,150) gives a box 20 wide and 10 high
    // starting at that corner.
    EXPECT_EQ(*rectOf(resizedByHandle(box, Handle::NW, {170, 150})), (Rect{150, 140, 20, 10}));
    // Dragging S to y=120 leaves a height of 20; the point's x of 0 has no effect.
    EXPECT_EQ(*rectOf(resizedByHandle(box, Handle::S, {0, 120})), (Rect{100, 100, 50, 20}));
}

}  // namespace
}  // namespace kb::views::capture
