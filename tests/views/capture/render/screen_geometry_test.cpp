/*
 * Tests for the screen geometry helpers: the box each annotation kind occupies, whether a press
 * hits an annotation's drawn shape, which region must repaint between two scene snapshots, and the
 * size of the in-place text editor. The expected values are the helpers' sizing rules worked out
 * by hand.
 */
#include "views/capture/render/screen_geometry.h"

#include <gtest/gtest.h>

#include "../test_support.h"

namespace kb::views::capture {
namespace {

using namespace testing;

// Returns a copy carrying the given id; the factories leave ids empty.
Annotation withId(Annotation a, std::string id) {
    a.id = std::move(id);
    return a;
}

TEST(ElementBox, eachTypeOccupiesItsOwnBox) {
    EXPECT_EQ(elementBox(rectangle({10, 20, 30, 40})), QRectF(10, 20, 30, 40));
    EXPECT_EQ(elementBox(arrow({50, 20}, {10, 20})), QRectF(10, 20, 40, 1)) << "at least 1 px";
    // The points span 10 to 30 across and 10 to 40 down; widening by 4 + 6 = 10 on each side gives
    // 0 to 40 by 0 to 50.
    EXPECT_EQ(elementBox(pencil({{10, 10}, {30, 40}}, 4)), QRectF(0, 0, 40, 50))
        << "widened by the width + 6";
    // Size 14 still yields a 24 px box around the centre (38 to 62), while size 40 gives 40 + 10 =
    // 50 (25 to 75).
    EXPECT_EQ(elementBox(marker({50, 50}, 1, 14)), QRectF(38, 38, 24, 24));
    EXPECT_EQ(elementBox(marker({50, 50}, 1, 40)), QRectF(25, 25, 50, 50));
}

TEST(ElementBox, textWrapsAtItsWidthAndBreaksLongWords) {
    const QRectF one = elementBox(text({10, 100}, "Hi", 20));
    EXPECT_EQ(one.left(), 10);
    // One line is the size times 1.15 plus 4, here 27, centred vertically on the anchor.
    EXPECT_NEAR(one.height(), 20 * 1.15 + 4, 0.01);
    EXPECT_NEAR(one.center().y(), 100, 0.01);
    const QRectF words = elementBox(text({10, 100}, std::string(40, 'w') + " and more words", 20));
    EXPECT_LE(words.width(), 280 + 8 + 0.5);
    EXPECT_GE(words.height(), 2 * 20 * 1.15 + 4 - 0.01) << "a long word breaks";
    const QRectF note =
        elementBox(callout({10, 100}, "A longer note that cannot fit on a single line", 24));
    EXPECT_LE(note.width(), 320 + 24 + 0.5);
    // Taking off 18 of padding and dividing by the 1.2 line height must leave a whole number of at
    // least two lines.
    const double lines = (note.height() - 18) / (24 * 1.2);
    EXPECT_GE(lines, 2);
    EXPECT_NEAR(lines, std::round(lines), 0.001) << "whole lines of 1.2";
}

TEST(HitShape, pressesFollowTheShapeOnScreen) {
    struct Case {
        const char* what;
        Annotation a;
        Point p;
        bool hits;
    };
    // A stadium's point at (12, 12) lies inside the box but outside the rounded end; a level arrow
    // misses 3 px off its line, yet its head reaches past the end.
    const std::vector<Case> cases = {
        {"inside a rectangle", rectangle({10, 10, 100, 50}), {60, 30}, true},
        {"a stadium's corner", rectangle({10, 10, 100, 50}, ShapeKind::Ellipse), {12, 12}, false},
        {"a stadium's side", rectangle({10, 10, 100, 50}, ShapeKind::Ellipse), {60, 11}, true},
        {"inside an arrow's box", arrow({10, 10}, {100, 100}), {90, 20}, true},
        {"an arrow's head past its end",
         arrow({10, 50}, {100, 50}, LineStyle::Arrow, 4),
         {105, 50},
         true},
        {"beside a level arrow's line", arrow({10, 50}, {100, 50}), {50, 53}, false},
        {"a marker's corner", marker({50, 50}, 1), {39, 39}, false},
        {"a marker", marker({50, 50}, 1), {45, 45}, true},
        {"a stroke's widened box", pencil({{10, 10}, {20, 10}}, 2), {15, 17}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(hitsAnnotation(c.a, c.p), c.hits) << c.what;
}

TEST(RepaintArea, onlyThePlacesOfWhatChangedAreRepainted) {
    const Annotation still = withId(rectangle({500, 500, 50, 50}), "still");
    const Annotation before = withId(rectangle({10, 10, 20, 20}), "moving");
    Annotation after = before;
    *rectOf(after) = Rect{100, 10, 20, 20};
    const SceneSnapshot was{{still, before}, std::nullopt, std::nullopt};
    const SceneSnapshot now{{still, after}, std::nullopt, std::nullopt};
    // Only the moved element's old box near (15, 15) and its new one near (105, 15) repaint; the
    // gap between them and the unchanged rectangle do not.
    const QRegion area = repaintArea(was, now);
    EXPECT_TRUE(area.contains(QPoint(15, 15))) << "the old place";
    EXPECT_TRUE(area.contains(QPoint(105, 15))) << "the new place";
    EXPECT_FALSE(area.contains(QPoint(60, 15)));
    EXPECT_FALSE(area.contains(QPoint(520, 520))) << "what did not change";
    EXPECT_TRUE(repaintArea(was, was).isEmpty());

    SceneSnapshot chosen = was;
    chosen.chosenId = "still";
    // Choosing an element repaints its outline, which reaches at least (546, 546), just inside the
    // 550 corner.
    EXPECT_TRUE(repaintArea(was, chosen).contains(QPoint(546, 546))) << "its outline appears";
    SceneSnapshot drafting = was;
    drafting.draft = withId(arrow({300, 300}, {320, 320}), "draft");
    EXPECT_TRUE(repaintArea(was, drafting).contains(QPoint(310, 310)));
    // Dropping the moved element, as undo does, still repaints the place it held.
    SceneSnapshot undone{{still}, std::nullopt, std::nullopt};
    EXPECT_TRUE(repaintArea(was, undone).contains(QPoint(15, 15)));
}

TEST(TextEditorBox, aFieldOfItsOwnWidthCentredOnTheAnchor) {
    const QRectF text = textEditorBox(false, {40, 100}, 14);
    // 14 px text needs less than 30, so the field is 220 wide at the 30 minimum, centred on y 100
    // from 85 to 115.
    EXPECT_EQ(text, QRectF(40, 85, 220, 30)) << "at least 30 high";
    const QRectF big = textEditorBox(false, {40, 100}, 56);
    EXPECT_NEAR(big.height(), 56 * 1.15 + 6, 0.01);
    const QRectF note = textEditorBox(true, {40, 100}, 20);
    EXPECT_EQ(note.width(), 260);
    EXPECT_NEAR(note.height(), 20 * 1.2 + 18, 0.01);
    EXPECT_NEAR(note.center().y(), 100, 0.01);
}

}  // namespace
}  // namespace kb::views::capture
