/*
 * Paints single annotations onto plain images through paintAnnotation and a ScreenPaintCache, then
 * reads pixels to check borders, fills, blending, blur tiles, arrow heads, markers and text
 * placement. One test contrasts the screen oval with the export output of drawAnnotation.
 */
#include "views/capture/render/screen_painter.h"

#include <gtest/gtest.h>

#include "../test_support.h"
#include "pixel_support.h"
#include "views/capture/render/export_painter.h"
#include "views/capture/render/screen_geometry.h"

namespace kb::views::capture {
namespace {

using namespace testing;

const QColor kScreenPaper(200, 200, 200);

// The cache is given a copy of the blank stage as the picture beneath before painting onto the
// stage itself.
QImage onScreen(const Annotation& a, QColor backdrop = kScreenPaper, QSize size = {240, 140}) {
    QImage stage = filled(size.width(), size.height(), backdrop);
    ScreenPaintCache cache;
    cache.setPicture(stage.copy(), QSizeF(size));
    QPainter p(&stage);
    paintAnnotation(p, a, cache);
    return stage;
}

TEST(ScreenRectangle, theBorderLiesInsideTheBox) {
    // A 4 px border drawn inward covers x 10 to 13 on the left and ends at 59 on the right,
    // leaving 9, 14 and 60 as backdrop.
    const QImage image = onScreen(rectangle({10, 10, 50, 50}, ShapeKind::Rectangle, 4));
    EXPECT_TRUE(near(at(image, 9, 30), kScreenPaper));
    EXPECT_TRUE(reddish(at(image, 10, 30)));
    EXPECT_TRUE(reddish(at(image, 13, 30)));
    EXPECT_TRUE(near(at(image, 14, 30), kScreenPaper));
    EXPECT_TRUE(reddish(at(image, 59, 30)));
    EXPECT_TRUE(near(at(image, 60, 30), kScreenPaper));
}

TEST(ScreenRectangle, anOvalOnScreenIsAStadiumWhileTheExportHasATrueEllipse) {
    // 200 x 100: semicircular ends of radius 50, a straight top between x 60 and 160.
    const Annotation oval = rectangle({10, 10, 200, 100}, ShapeKind::FilledEllipse, 2);
    const QImage screen = onScreen(oval);
    EXPECT_TRUE(reddish(at(screen, 70, 10))) << "the straight top edge";
    EXPECT_TRUE(near(at(screen, 12, 12), kScreenPaper)) << "round ends";
    // A red channel of 0xdc at alpha 0.26 over the 200 grey gives 220 × 0.26 + 200 × 0.74, about
    // 205.
    const int fill = int(0xdc * 0.26 + 200 * 0.74);
    EXPECT_NEAR(at(screen, 110, 60).red(), fill, 3) << "filled at alpha 0.26";

    QImage exported = filled(240, 140, kScreenPaper);
    QPainter p(&exported);
    // This exports through drawAnnotation with an empty picture; its true ellipse curves away from
    // the top edge by x 70, so that pixel is not red.
    drawAnnotation(p, QImage(), oval, {0, 0, 240, 140}, 1, 1);
    p.end();
    EXPECT_FALSE(reddish(at(exported, 70, 10)));
}

TEST(ScreenHighlight, isMultipliedWithThePictureBeneath) {
    const Annotation mark = highlight({10, 10, 50, 50}, kYellow);
    EXPECT_TRUE(near(at(onScreen(mark, Qt::black), 30, 30), Qt::black, 1)) << "black stays black";
    const QColor onWhite = at(onScreen(mark, Qt::white), 30, 30);
    const double a = 0.32;
    // Multiplying on white leaves 255 × (1 − a + a × c / 255): blue 0x15 gives about 180 and red
    // 0xfa about 253, while black stays black.
    EXPECT_NEAR(onWhite.blue(), 255 * (1 - a + a * 0x15 / 255.0), 2);
    EXPECT_NEAR(onWhite.red(), 255 * (1 - a + a * 0xfa / 255.0), 2);
}

TEST(ScreenBlur, showsThePictureBlurredWithARedTintWhateverTheColour) {
    QImage picture = filled(200, 100, Qt::white);
    // A white left half and a black right half put the edge at x 100, inside the blur box that
    // runs from 60 to 140.
    QPainter(&picture).fillRect(100, 0, 100, 100, Qt::black);
    ScreenPaintCache cache;
    cache.setPicture(picture, QSizeF(200, 100));
    QImage stage = picture.copy();
    QPainter p(&stage);
    Annotation area = blur({60, 20, 80, 60});
    // A blue colour is set to show that the tint does not follow the annotation's colour.
    area.color = kBlue;
    paintAnnotation(p, area, cache);
    p.end();
    const double tint = 0x2e / 255.0;
    // Pixels 99 and 100 straddle the edge; blurred, they average about 128 before the tint of 0x2e
    // / 255 pulls green toward 0x26, about 112.
    const double across = (at(stage, 99, 50).green() + at(stage, 100, 50).green()) / 2.0;
    EXPECT_NEAR(across, 128 * (1 - tint) + 0x26 * tint, 5) << "the black edge is blurred";
    EXPECT_GT(at(stage, 96, 50).green(), at(stage, 103, 50).green() + 60) << "over a few pixels";
    EXPECT_NEAR(at(stage, 65, 50).red(), 255 * (1 - tint) + 0xdc * tint, 3) << "white, tinted";
    EXPECT_NEAR(at(stage, 65, 50).green(), 255 * (1 - tint) + 0x26 * tint, 3);
    EXPECT_TRUE(near(at(stage, 59, 50), Qt::white, 0)) << "nothing outside the box";
    // The cache counts the blurred tiles it keeps; moving the box 10 px within the same tiles must
    // reuse them, not add more.
    const std::size_t tiles = cache.tileCount();
    EXPECT_GE(tiles, 1u);
    QPainter again(&stage);
    Annotation moved = area;
    *rectOf(moved) = Rect{70, 20, 80, 60};
    paintAnnotation(again, moved, cache);
    EXPECT_EQ(cache.tileCount(), tiles) << "moving within blurred tiles blurs nothing again";
}

TEST(ScreenArrow, headsAreEightLineWidthsLongWithTheTipTwoBeyondTheEnd) {
    // Width 2: the end head runs from x 48 to its tip at 64, 8 px either side at the base.
    const QImage image = onScreen(arrow({30, 50}, {60, 50}, LineStyle::DoubleArrow, 2));
    EXPECT_TRUE(reddish(at(image, 61, 50)));
    EXPECT_TRUE(near(at(image, 65, 50), kScreenPaper));
    EXPECT_TRUE(reddish(at(image, 50, 44)));
    EXPECT_TRUE(near(at(image, 50, 41), kScreenPaper));
    // The start head, turned round, reaches 6 widths before the start: its tip at 18.
    EXPECT_TRUE(reddish(at(image, 20, 50)));
    EXPECT_TRUE(near(at(image, 16, 50), kScreenPaper));
    EXPECT_TRUE(reddish(at(image, 32, 43)));
}

TEST(ScreenMarker, aCircleOfAtLeastTwentyFourWithAWhiteBorderAndTheNumberInWhite) {
    // Size 14 is raised to a 24 px circle of radius 12, so the fill shows at x 42, the white
    // border near x 38 and the dark ring at 36.
    const QImage image = onScreen(marker({50, 50}, 7, 14));
    EXPECT_TRUE(reddish(at(image, 50 - 8, 50)));
    EXPECT_GT(at(image, 50 - 12, 50).lightness(), 230) << "the 2 px white border";
    EXPECT_LT(at(image, 50 - 14, 50).lightness(), 200) << "the dark ring and shadow outside";
    const QImage big = onScreen(marker({60, 60}, 7, 56));
    // Size 56 gives 66 across, a radius of 33: fill at 30 px from the centre and the white border
    // at 33.
    EXPECT_TRUE(reddish(at(big, 60 - 30, 60))) << "56 + 10 across";
    EXPECT_GT(at(big, 60 - 33, 60).lightness(), 230);
}

TEST(ScreenText, textSitsWithItsLeftEdgeOnTheAnchorAndItsMiddleOnIt) {
    const QImage image = onScreen(text({20, 70}, "Hello", 24), kScreenPaper, {300, 140});
    const QRect ink = inkBounds(image, reddish);
    ASSERT_FALSE(ink.isNull());
    EXPECT_NEAR(ink.left(), 20 + 4, 3) << "4 px inner spacing at the left";
    // The glyphs' vertical middle, not their baseline, lands on the anchor's y.
    EXPECT_NEAR((ink.top() + ink.bottom()) / 2.0, 70, 4);
    const QRect white = inkBounds(image, [](QColor c) { return c.lightness() > 240; });
    EXPECT_TRUE(white.contains(ink)) << "a white outline around the glyphs";
}

TEST(ScreenCallout, aWhiteBoxWithABorderInTheColourAndDarkText) {
    const QImage image = onScreen(callout({20, 70}, "Note", 16, kBlue), kScreenPaper, {300, 160});
    const QRect box = elementBox(callout({20, 70}, "Note", 16)).toAlignedRect();
    EXPECT_EQ(box.left(), 20);
    // One line of 16 × 1.2 plus 14 and 4 of padding gives about 37 px.
    EXPECT_NEAR(box.height(), 16 * 1.2 + 14 + 4, 1);
    const QColor border = at(image, 21, 70);
    EXPECT_TRUE(near(border, QColor(0x25, 0x63, 0xeb), 10));
    const QRect dark = inkBounds(image, [](QColor c) { return c.lightness() < 60; });
    // Every dark pixel, which means the text, must lie inside the callout's box; the shadow is
    // checked 10 px below it.
    EXPECT_TRUE(box.contains(dark));
    EXPECT_LT(at(image, 40, box.bottom() + 10).lightness(), 200) << "a soft shadow below";
}

}  // namespace
}  // namespace kb::views::capture
