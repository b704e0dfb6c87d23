/*
 * Tests decodeImage, which decodes image bytes scaled down to the smallest size that still covers
 * a given box, keeping the aspect ratio, and gives a null image for bytes that are not an image or
 * exceed an optional allocation limit. It also checks that palette images keep their colours
 * through decodeImage and coverImage.
 */
#include "views/common/cover_image.h"

#include <gtest/gtest.h>

#include <QBuffer>

namespace kb::views {
namespace {

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Red and blue stripes in two-colour palette form.
QImage paletteStripes(int width, int height) {
    // A one-bit image whose palette index alternates every 8 columns, giving stripes of the two
    // table colours.
    QImage image(width, height, QImage::Format_Mono);
    image.setColorTable({qRgb(220, 20, 20), qRgb(20, 20, 220)});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, (x / 8) % 2);
    return image;
}

// A 3000 by 1000 image covers 144 by 96 at height 96, so width 3000 / 1000 * 96 = 288; the 100 by
// 50 image is smaller than that and is not enlarged.
TEST(DecodeImage, aLargeImageComesOutJustBigEnoughToCoverItsBox) {
    QImage photo(3000, 1000, QImage::Format_RGB32);
    photo.fill(QColor(30, 120, 200));
    struct Case {
        const char* what;
        QByteArray bytes;
        QSize expected;
    };
    const Case cases[] = {
        {"PNG", encoded(photo, "PNG"), QSize(288, 96)},
        {"JPEG", encoded(photo, "JPEG"), QSize(288, 96)},
        {"small PNG", encoded(photo.scaled(100, 50), "PNG"), QSize(100, 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage image = decodeImage(c.bytes, QSize(144, 96));
        EXPECT_EQ(image.size(), c.expected);
        EXPECT_NEAR(qBlue(image.pixel(image.width() / 2, image.height() / 2)), 200, 8);
    }
}

TEST(DecodeImage, anImageAboveTheAllocationLimitOrNotAnImageGivesNone) {
    QImage big(1200, 1200, QImage::Format_RGB32);
    big.fill(Qt::white);
    const QByteArray png = encoded(big, "PNG");
    // 1200 * 1200 * 4 bytes is 5 760 000, about 5.5 MiB; the empty box means full size.
    EXPECT_TRUE(decodeImage(png, {}, 4).isNull()) << "5.5 MiB of pixels against a limit of 4";
    EXPECT_FALSE(decodeImage(png, {}, 8).isNull());
    EXPECT_FALSE(decodeImage(png, QSize(144, 96), 4).isNull())
        << "decoded at the size that covers the box, it stays within the limit";
    EXPECT_TRUE(decodeImage("not an image").isNull());
}

// Qt's smooth scaling keeps a one-bit image one-bit and loses its colours.
TEST(DecodeImage, aPaletteImageKeepsItsColoursWhenScaled) {
    for (const char* format : {"PNG", "BMP"}) {
        SCOPED_TRACE(format);
        const QImage image =
            decodeImage(encoded(paletteStripes(1600, 800), format), QSize(144, 96));
        // 1600 by 800 covers 144 by 96 at height 96, giving width 192.
        ASSERT_EQ(image.size(), QSize(192, 96));
        const QRgb middle = image.pixel(96, 48);
        EXPECT_GT(qRed(middle) + qBlue(middle), 150) << "not turned black";
        EXPECT_FALSE(qRed(middle) > 200 && qGreen(middle) > 200) << "not turned white";
        // Cropping the scaled image must also keep colour, and the result is exactly the box size.
        const QImage covered = coverImage(image, QSize(72, 48));
        EXPECT_EQ(covered.size(), QSize(72, 48));
        EXPECT_GT(qRed(covered.pixel(36, 24)) + qBlue(covered.pixel(36, 24)), 150);
    }
}

}  // namespace
}  // namespace kb::views
