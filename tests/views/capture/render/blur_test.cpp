/*
 * Tests the box approximation of a Gaussian blur. gaussianBoxes must return three odd widths whose
 * variances add up to sigma squared, and blurReach sets how far a blur can spread. gaussianBlur
 * must spread a thin line by sigma without losing its weight, and must leave a uniform picture as
 * it was.
 */
#include "views/capture/render/blur.h"

#include <gtest/gtest.h>

#include <cmath>

#include "pixel_support.h"

namespace kb::views::capture {
namespace {

TEST(GaussianBoxes, threeOddBoxesWhoseVariancesAddUpToTheDeviationSquared) {
    for (double sigma : {1.5, 4.0, 8.0, 9.0, 10.0, 20.0}) {
        double variance = 0;
        for (int w : gaussianBoxes(sigma)) {
            EXPECT_EQ(w % 2, 1) << sigma;
            // A box of odd width w has variance (w² − 1) / 12, and repeated box passes add their
            // variances.
            variance += (w * w - 1) / 12.0;
        }
        // The tolerance is 5 % plus 0.1, which is ±0.6 for sigma 10.
        EXPECT_NEAR(std::sqrt(variance), sigma, 0.05 * sigma + 0.1) << sigma;
    }
    // A reach of 28 for sigma 10 matches the next test, which expects zero alpha 29 columns from
    // the line.
    EXPECT_EQ(blurReach(10), 28);
}

// The blurred profile of one bright column: its spread is the deviation.
TEST(GaussianBlur, aLineSpreadsWithTheGivenDeviationAndKeepsItsWeight) {
    // Tall enough that the middle row does not feel the top and bottom edges.
    QImage image = testing::filled(201, 61, Qt::transparent);
    // The white column runs the full height at x = 100, and the profile is read on row 30, far
    // from the top and bottom.
    for (int y = 0; y < 61; ++y) image.setPixelColor(100, y, QColor(255, 255, 255, 255));
    gaussianBlur(image, 10, BlurEdge::Transparent);
    double total = 0, moment = 0;
    for (int x = 0; x < image.width(); ++x) {
        const double a = qAlpha(image.pixel(x, 30));
        total += a;
        moment += a * (x - 100) * (x - 100);
    }
    EXPECT_NEAR(total, 255, 8) << "nothing lost at transparent edges";
    // The root of the alpha-weighted second moment about x = 100 is the spread's standard
    // deviation.
    EXPECT_NEAR(std::sqrt(moment / total), 10, 0.6);
    EXPECT_EQ(qAlpha(image.pixel(100 - 29, 30)), 0) << "nothing beyond the reach";
    EXPECT_EQ(qAlpha(image.pixel(100 - 5, 30)), qAlpha(image.pixel(100 + 5, 30))) << "symmetric";
}

TEST(GaussianBlur, extendedEdgesKeepAPlainPictureAsItWas) {
    QImage image = testing::filled(40, 30, QColor(10, 120, 230));
    gaussianBlur(image, 4, BlurEdge::Extend);
    for (QPoint p : {QPoint(0, 0), QPoint(39, 29), QPoint(20, 15)})
        EXPECT_TRUE(testing::near(image.pixelColor(p), QColor(10, 120, 230), 1));
}

}  // namespace
}  // namespace kb::views::capture
