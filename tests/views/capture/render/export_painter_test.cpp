/*
 * Tests drawAnnotation, which paints one annotation onto a surface showing a given area of the
 * stage at scale sx by sy, taking the capture image for blurs. exported builds a grey surface of
 * the area's size times the scale, draws one annotation on it and returns it. redRun, inkBounds,
 * reddish and near then read back pixel positions and colours. The tests pin half-up rounding,
 * line widths scaled by the mean scale, the geometry and colours of each annotation type, blur
 * order and clipping, and painter state left unchanged after each call.
 */
#include "views/capture/render/export_painter.h"

#include <gtest/gtest.h>

#include "../test_support.h"
#include "pixel_support.h"

namespace kb::views::capture {
namespace {

using namespace testing;

const QColor kPaper(200, 200, 200);

// The surface of an export of `area` at the given scale, plain grey, with one
// annotation drawn on it.
QImage exported(const Annotation& a, Rect area, double sx, double sy,
                const QImage& capture = QImage()) {
    // The surface is the area's size times the scale, rounded: 50 × 2 = 100 pixels.
    QImage surface =
        filled(int(std::lround(area.width * sx)), int(std::lround(area.height * sy)), kPaper);
    QPainter p(&surface);
    drawAnnotation(p, capture, a, area, sx, sy);
    p.end();
    return surface;
}

// Red pixels along one row or column, as [first, last].
std::pair<int, int> redRun(const QImage& image, int fixed, bool alongX, int from, int to) {
    // Both ends stay −1 when nothing in [from, to] is reddish. Gaps are ignored, so the pair spans
    // from the first reddish pixel to the last.
    int first = -1, last = -1;
    for (int i = from; i <= to; ++i) {
        const QColor c = alongX ? at(image, i, fixed) : at(image, fixed, i);
        if (reddish(c)) {
            if (first < 0) first = i;
            last = i;
        }
    }
    return {first, last};
}

// Exact halves go toward positive infinity, so −2.5 becomes −2, where std::round would give −3.
TEST(ExportRounding, halvesGoUpAlsoBelowZero) {
    const std::vector<std::pair<double, double>> cases = {{2.5, 3},    {2.49, 2}, {-2.5, -2},
                                                          {-2.51, -3}, {7.5, 8},  {0, 0}};
    for (const auto& [v, expected] : cases) EXPECT_EQ(roundHalfUp(v), expected) << v;
}

TEST(ExportRectangle, scaleTwoDoublesTheLineAndTheStrokeIsCentredOnTheMappedBox) {
    const Annotation box = rectangle({10, 10, 30, 30});
    const QImage one = exported(box, {0, 0, 50, 50}, 1, 1);
    const QImage two = exported(box, {0, 0, 50, 50}, 2, 2);
    // A 2 px line centred on x = 10 covers pixels 9 and 10. At scale 2 a 4 px line centred on x =
    // 20 covers 18 to 21.
    EXPECT_EQ(redRun(one, 25, true, 0, 20), std::make_pair(9, 10)) << "2 px around x = 10";
    EXPECT_EQ(redRun(two, 50, true, 0, 40), std::make_pair(18, 21)) << "4 px around x = 20";
    EXPECT_TRUE(near(at(two, 50, 50), kPaper)) << "a plain rectangle is not filled";
}

TEST(ExportRectangle, unequalScalesUseTheMeanForWidthsAndEachAxisForPositions) {
    // sx 2, sy 1: the mean scale is 1.5, so a line of 4 becomes 6 px both ways.
    const QImage image =
        exported(rectangle({10, 10, 20, 20}, ShapeKind::Rectangle, 4), {0, 0, 50, 50}, 2, 1);
    // The left edge maps to 10 × 2 = 20, so 6 px covers 17–22. The right edge maps to (10 + 20) ×
    // 2 = 60, covering 57–62. The top edge uses sy = 1 and stays at y = 10, covering 7–12.
    EXPECT_EQ(redRun(image, 20, true, 0, 40), std::make_pair(17, 22)) << "left edge at x = 20";
    EXPECT_EQ(redRun(image, 40, false, 0, 20), std::make_pair(7, 12)) << "top edge at y = 10";
    EXPECT_EQ(redRun(image, 20, true, 41, 99), std::make_pair(57, 62)) << "right edge at x = 60";
}

TEST(ExportRectangle, theMappedBoxIsRoundedHalvesUpAndTheAreaIsSubtracted) {
    // (10.25 - 5) * 2 = 10.5 -> 11; width 10.25 * 2 = 20.5 -> 21.
    const QImage image = exported(rectangle({10.25, 10, 10.25, 20}, ShapeKind::FilledRectangle, 1),
                                  {5, 0, 40, 40}, 2, 2);
    const auto run = redRun(image, 40, true, 0, 79);
    EXPECT_EQ(run.first, 10) << "a 2 px line centred on x = 11";
    EXPECT_EQ(run.second, 32) << "and on x = 32";
    // The expected fill is the default colour at alpha 0.26 over grey 200: 0xdc = 220 gives
    // int(57.2 + 148) = 205.
    const int red = int(0xdc * 0.26 + 200 * 0.74), other = int(0x26 * 0.26 + 200 * 0.74);
    EXPECT_TRUE(near(at(image, 20, 40), QColor(red, other, other), 3)) << "filled at alpha 0.26";
}

TEST(ExportRectangle, ovalsAreTrueEllipses) {
    const QImage image =
        exported(rectangle({0, 0, 200, 100}, ShapeKind::Ellipse, 2), {-10, -10, 220, 120}, 1, 1);
    // 40 px left of the centre the ellipse's top lies 4.2 px below the box's top.
    EXPECT_TRUE(near(at(image, 70, 11), kPaper)) << "no stadium's straight edge here";
    EXPECT_TRUE(reddish(at(image, 70, 14)));
    // (110, 10) is straight above the centre, where the ellipse meets the top of its box.
    EXPECT_TRUE(reddish(at(image, 110, 10)));
}

TEST(ExportText, scaleTwoDrawsTextAtTwiceTheSizeWithItsBaselineOnTheAnchor) {
    auto inkOf = [](double scale) {
        const QImage image = exported(text({10, 40}, "HH", 14), {0, 0, 60, 60}, scale, scale);
        return inkBounds(image, reddish);
    };
    const QRect one = inkOf(1), two = inkOf(2);
    ASSERT_FALSE(one.isNull());
    ASSERT_FALSE(two.isNull());
    // Capital H stands on the baseline: about 0.72 of the size tall.
    EXPECT_NEAR(one.height(), 14 * 0.72, 2);
    EXPECT_NEAR(two.height(), 28 * 0.72, 2);
    // bottom() is the last inked row, so bottom + 1 is the baseline: 40 at scale 1 and 80 at scale
    // 2.
    EXPECT_NEAR(one.bottom() + 1, 40, 1);
    EXPECT_NEAR(two.bottom() + 1, 80, 1);
    EXPECT_NEAR(one.left(), 10, 3);
    EXPECT_NEAR(two.left(), 20, 3);
}

TEST(ExportText, theWhiteOutlineGrowsWithTheSize) {
    // At size 14 the outline is 3 px wide (half outside the glyph), at 28 it is 5.6.
    auto whiteBelowBaseline = [](double scale) {
        const QImage image = exported(text({10, 30}, "H", 14), {0, 0, 60, 60}, scale, scale);
        const int baseline = int(30 * scale);
        int rows = 0;
        for (int y = baseline; y < baseline + 6; ++y) {
            bool white = false;
            // A lightness above 235 can only come from the white outline, since the grey paper
            // sits at 200.
            for (int x = 0; x < image.width(); ++x) white |= at(image, x, y).lightness() > 235;
            rows += white;
        }
        return rows;
    };
    EXPECT_LE(whiteBelowBaseline(1), 2);
    EXPECT_GE(whiteBelowBaseline(2), 2);
}

TEST(ExportCallout, aOneCharacterCalloutStillGetsItsPaddedBox) {
    // Size 14: inner spacing 10 across and 8 down; the 2 px border is centred on the box.
    const QImage image = exported(callout({20, 50}, "i", 14), {0, 0, 100, 100}, 1, 1);
    const QRect border = inkBounds(image, reddish);
    ASSERT_FALSE(border.isNull());
    // The box is 30 tall between the border's centre lines, plus 2 for the border's two outer
    // halves. Its top lies 15 above the anchor y = 50, and the stroke reaches 1 further: 34.
    EXPECT_NEAR(border.height(), 30 + 2, 1);
    EXPECT_NEAR(border.top(), 50 - 15 - 1, 1);
    // The width is at least the 20 of spacing plus the border and depends on the glyph i, with up
    // to 6 more pixels allowed for it.
    EXPECT_GE(border.width(), 20 + 2 + 2);
    EXPECT_LE(border.width(), 20 + 2 + 8);
    EXPECT_NEAR(border.left(), 19, 1);
    // (24, 40) lies inside the box but away from the glyph; 255 × 0.94 + 200 × 0.06 gives about
    // 252.
    const QColor paper = at(image, 24, 40);
    EXPECT_TRUE(near(paper, QColor(252, 252, 252), 3)) << "white at 0.94 over the grey";
    const QRect ink = inkBounds(image, [](QColor c) { return c.lightness() < 100; });
    EXPECT_TRUE(border.contains(ink)) << "the text sits inside the box";
}

TEST(ExportMarker, sizeFourteenAtScaleOneHasRadiusTwelveAndAThirteenPixelNumber) {
    const QImage image = exported(marker({30, 30}, 1, 14), {0, 0, 60, 60}, 1, 1);
    // With radius 12, the point 9 px left of centre is in the red disc, 12 px is on the white ring
    // and 14 px is past it.
    EXPECT_TRUE(reddish(at(image, 30 - 9, 30)));
    EXPECT_GT(at(image, 30 - 12, 30).lightness(), 230) << "the white ring lies on the radius";
    EXPECT_TRUE(near(at(image, 30 - 14, 30), kPaper));
    EXPECT_TRUE(near(at(image, 30, 30 + 14), kPaper));
    // Inside the white ring, the white digit.
    const QRect digit =
        inkBounds(image.copy(24, 23, 13, 15), [](QColor c) { return c.lightness() > 230; });
    ASSERT_FALSE(digit.isNull());
    EXPECT_NEAR(digit.height(), 13 * 0.72, 1.5) << "a digit of a 13 px font";
    EXPECT_NEAR((digit.top() + digit.bottom() + 1) / 2.0 + 23, 30, 1.5) << "centred on the marker";

    const QImage twice = exported(marker({30, 30}, 1, 14), {0, 0, 60, 60}, 2, 2);
    // At scale 2 the centre maps to (60, 60) and the radius to 24: 21 px out is still red and 27
    // px out is paper.
    EXPECT_TRUE(reddish(at(twice, 60 - 21, 60)));
    EXPECT_TRUE(near(at(twice, 60 - 27, 60), kPaper)) << "radius 24 at scale 2";
}

TEST(ExportArrow, headsAreAtLeastTwelveLongAndDashesGrowWithTheWidth) {
    auto draw = [](LineStyle style, int width) {
        return exported(arrow({10, 50}, {90, 50}, style, width), {0, 0, 100, 100}, 1, 1);
    };
    const QImage head = draw(LineStyle::Arrow, 2);
    // Sides of 12 at 30 degrees: 6 px either side of the line 10.4 px before the tip.
    EXPECT_TRUE(reddish(at(head, 80, 46)));
    EXPECT_TRUE(near(at(head, 80, 42), kPaper));
    // A head at the start would cover x = 18; only DoubleArrow puts one there.
    EXPECT_TRUE(near(at(head, 18, 46), kPaper)) << "no head at the start";
    const QImage both = draw(LineStyle::DoubleArrow, 2);
    EXPECT_TRUE(reddish(at(both, 18, 46)));
    EXPECT_TRUE(near(at(draw(LineStyle::Line, 2), 80, 46), kPaper));
    const QImage wide = draw(LineStyle::Arrow, 6);
    // At width 6 the head sides are 24 long. 18 px before the tip the head is about 10.4 px wide
    // on each side of y = 50, so (72, 40) is inside.
    EXPECT_TRUE(reddish(at(wide, 72, 40))) << "a head of 24 for a line of 6";

    // Width 2: 8 on and 6 off, the round ends reaching 1 px into each gap.
    const QImage thin = draw(LineStyle::DashedArrow, 2);
    // The first dash runs 10–18, and its 1 px caps widen it to 9–19. The next dash starts at 24,
    // so x = 21 is in the gap.
    EXPECT_TRUE(reddish(at(thin, 17, 50)));
    EXPECT_TRUE(near(at(thin, 21, 50), kPaper));
    // Width 6: 12 on and 9 off, the ends reaching 3 px.
    const QImage thick = draw(LineStyle::DashedArrow, 6);
    // The first dash runs 10–22, and its 3 px caps reach 25. The next dash starts at 31 with its
    // cap back to 28, so 26 and 27 stay paper.
    EXPECT_TRUE(reddish(at(thick, 24, 50)));
    EXPECT_TRUE(near(at(thick, 26, 50), kPaper));
    EXPECT_TRUE(reddish(at(thick, 29, 50)));
}

TEST(ExportPencil, theStrokeScalesWithRoundEnds) {
    const QImage image = exported(pencil({{10, 10}, {30, 10}, {30, 30}}, 4), {0, 0, 50, 50}, 2, 2);
    // Width 4 × 2 = 8 px around y = 10 × 2 = 20 covers rows 16–23, read at column 40 on the first
    // segment.
    EXPECT_EQ(redRun(image, 40, false, 0, 30), std::make_pair(16, 23)) << "8 px around y = 20";
    // The stroke starts at surface x = 20, and a round cap of radius 4 reaches back to 16, so 17
    // is ink and 14 is paper.
    EXPECT_TRUE(reddish(at(image, 17, 20))) << "a round end reaches 4 px before the start";
    EXPECT_TRUE(near(at(image, 14, 20), kPaper));
}

TEST(ExportHighlight, aPlainAlphaFillWithoutOutline) {
    const QImage image = exported(highlight({10, 10, 20, 20}, kYellow), {0, 0, 40, 40}, 1, 1);
    // The highlight colour at alpha 0.32 is blended over paper 200 in each channel.
    const double a = 0.32;
    EXPECT_TRUE(near(at(image, 20, 20),
                     QColor(int(0xfa * a + 200 * (1 - a)), int(0xcc * a + 200 * (1 - a)),
                            int(0x15 * a + 200 * (1 - a))),
                     2));
    EXPECT_TRUE(near(at(image, 9, 20), kPaper));
}

// A capture whose left half is white and right half black.
QImage halves(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::black);
    // The temporary QPainter is destroyed at the end of the statement, which ends painting before
    // the image is returned.
    QPainter(&image).fillRect(0, 0, w / 2, h, Qt::white);
    return image;
}

TEST(ExportBlur, theCapturesOwnPixelsAreBlurredWithADeviationOfTenSurfacePixels) {
    // A white capture blurred over a black surface shows how far the blur spreads.
    QImage capture(400, 400, QImage::Format_RGB32);
    capture.fill(Qt::white);
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        QImage surface = filled(int(200 * scale), int(200 * scale), Qt::black);
        QPainter p(&surface);
        drawAnnotation(p, capture, blur({50, 50, 100, 100}), {0, 0, 200, 200}, scale, scale);
        p.end();
        const int mid = int(100 * scale), edge = int(50 * scale);
        EXPECT_GT(at(surface, mid, mid).red(), 250) << "the middle keeps the picture";
        // At the blur box's edge the value is expected near the midpoint, 128 of 255, between the
        // white capture and the black surface.
        EXPECT_NEAR(at(surface, edge, mid).red(), 128, 20) << "half way down at the box's edge";
        // Surface pixels, not stage pixels: the same spread at both scales.
        EXPECT_NEAR(at(surface, edge - 15, mid).red(), 17, 10) << "1.5 deviations out";
        EXPECT_LE(at(surface, edge - 30, mid).red(), 3) << "gone 3 deviations out";
    }
}

TEST(ExportBlur, aBlurHidesWhatWasPaintedBeforeButNotWhatComesAfter) {
    const QImage capture = halves(100, 100);
    const Annotation frame = rectangle({20, 20, 60, 60}, ShapeKind::Rectangle, 6);
    const Annotation cover = blur({10, 10, 80, 80});
    // Each run starts from a fresh premultiplied copy of the capture, so both orders are painted
    // on the same ground.
    auto paint = [&](std::vector<Annotation> order) {
        QImage surface = capture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter p(&surface);
        for (const Annotation& a : order) drawAnnotation(p, capture, a, {0, 0, 100, 100}, 1, 1);
        return surface;
    };
    // A blur drawn after the 6 px frame covers it with blurred capture pixels, so the frame's left
    // edge at x = 20 shows white from the capture's left half. Drawn first, the blur leaves the
    // frame red on both its left and right edges.
    const QImage blurredLast = paint({frame, cover});
    EXPECT_FALSE(reddish(at(blurredLast, 20, 35))) << "the frame is under blurred capture";
    EXPECT_GT(at(blurredLast, 20, 35).lightness(), 150) << "white from the capture's left half";
    const QImage blurredFirst = paint({cover, frame});
    EXPECT_TRUE(reddish(at(blurredFirst, 20, 35)));
    EXPECT_TRUE(reddish(at(blurredFirst, 80, 65)));
}

TEST(ExportAnywhere, anAnnotationWhollyOutsideTheAreaLeavesNoTrace) {
    QImage capture(400, 400, QImage::Format_RGB32);
    capture.fill(Qt::white);
    // The area starts at (200, 200), and every annotation below is expected to leave no pixel
    // inside it.
    const Rect area{200, 200, 100, 100};
    const std::vector<Annotation> outside = {
        rectangle({10, 10, 50, 50}, ShapeKind::FilledEllipse, 10),
        blur({10, 10, 120, 120}),
        highlight({10, 10, 50, 50}),
        arrow({10, 10}, {150, 150}, LineStyle::DoubleArrow, 10),
        pencil({{10, 10}, {120, 150}}, 10),
        text({10, 100}, "Far away", 56),
        callout({10, 100}, "Far away", 20),
        marker({100, 100}, 9, 56),
    };
    for (const Annotation& a : outside) {
        const QImage image = exported(a, area, 1, 1, capture);
        // near with tolerance 0 accepts only exact paper, so any drawn pixel, even faint
        // antialiasing, makes the bounds non-null.
        EXPECT_TRUE(inkBounds(image, [](QColor c) { return !near(c, kPaper, 0); }).isNull())
            << typeName(a.type());
    }
    // Partly inside: cut at the surface's edge.
    const QImage cut =
        exported(rectangle({150, 250, 100, 10}, ShapeKind::FilledRectangle, 2), area, 1, 1);
    // The rectangle spans stage y 250–260, which is 50–60 on the surface. Its 2 px border, centred
    // on those edges, covers rows 49 to 60 at surface x = 10 (stage 210), and the part above the
    // area is cut off.
    EXPECT_EQ(redRun(cut, 10, false, 0, 99), std::make_pair(49, 60));
}

// Every call must leave pen, brush, font, composition mode, opacity and the antialiasing hint as
// it found them, since several annotations are drawn with one painter.
TEST(ExportState, thePaintersSettingsAreTheSameAfterEachCall) {
    QImage surface = filled(50, 50, kPaper);
    QPainter p(&surface);
    QPen pen(Qt::blue, 7, Qt::DashDotLine, Qt::SquareCap, Qt::BevelJoin);
    p.setPen(pen);
    p.setBrush(Qt::green);
    p.setFont(QFont("Serif", 9));
    p.setCompositionMode(QPainter::CompositionMode_Multiply);
    p.setOpacity(0.5);
    const std::vector<Annotation> all = {rectangle({1, 1, 20, 20}),
                                         blur({1, 1, 20, 20}),
                                         arrow({1, 1}, {30, 30}, LineStyle::DashedArrow),
                                         text({5, 5}, "t"),
                                         callout({5, 5}, "c"),
                                         marker({9, 9}, 2),
                                         pencil({{1, 1}, {9, 9}}),
                                         highlight({1, 1, 5, 5})};
    for (const Annotation& a : all) {
        drawAnnotation(p, filled(50, 50, Qt::white), a, {0, 0, 50, 50}, 1, 1);
        EXPECT_EQ(p.pen(), pen) << typeName(a.type());
        EXPECT_EQ(p.brush().color(), QColor(Qt::green));
        EXPECT_EQ(p.font().family(), "Serif");
        EXPECT_EQ(p.compositionMode(), QPainter::CompositionMode_Multiply);
        EXPECT_EQ(p.opacity(), 0.5);
        EXPECT_FALSE(p.testRenderHint(QPainter::Antialiasing));
    }
}

}  // namespace
}  // namespace kb::views::capture
