/*
 * Tests the upload preview: previewPlacement fits an image into a 76 by 56 box centred with halves
 * rounded up, and makeUploadPreview returns a WebP data URL of that fit on a light ground, or
 * nothing. Helpers encode solid images in a chosen format and decode the preview back so pixels
 * can be checked against the expected band and ground colours.
 */
#include "views/common/cloud/upload_preview.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

namespace kb::views::cloud {
namespace {

QByteArray encode(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage solid(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Returns a null image when the prefix differs, so a wrong format fails the size checks that
// follow.
QImage decodePreview(const std::string& dataUrl) {
    const std::string prefix = "data:image/webp;base64,";
    if (!dataUrl.starts_with(prefix)) return {};
    return QImage::fromData(
        QByteArray::fromBase64(QByteArray::fromStdString(dataUrl.substr(prefix.size()))), "WEBP");
}

// WebP at quality 0.72 is lossy, most of all for saturated colours at an edge.
bool near(QColor a, QColor b, int tolerance = 20) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// For 1 by 1 the scale is up to 56 by 56 and x is (76 - 56) / 2 = 10; 2 by 1 becomes 76 by 38 at y
// = (56 - 38) / 2 = 9.
TEST(UploadPreview, imagesAreFittedIntoTheBoxCentredWithHalvesRoundedUp) {
    struct Case {
        int width, height;
        QRect placed;
    };
    const Case cases[] = {
        {3840, 2160, QRect(0, 7, 76, 43)},  // 42.75 rounds to 43; (56 - 43) / 2 = 6.5 -> 7
        {76, 56, QRect(0, 0, 76, 56)},
        {5000, 10, QRect(0, 28, 76, 1)},  // very wide: never thinner than a pixel
        {10, 5000, QRect(38, 0, 1, 56)},  // very tall
        {1, 1, QRect(10, 0, 56, 56)},     // tiny images are enlarged
        {2, 1, QRect(0, 9, 76, 38)},
        {100, 100, QRect(10, 0, 56, 56)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(previewPlacement(c.width, c.height), c.placed) << c.width << "x" << c.height;
}

TEST(UploadPreview, aVeryWideImageBecomesABandOnTheLightGround) {
    const QColor ground(0xf8, 0xfa, 0xfc);
    const QColor band(200, 30, 40);
    const auto preview = makeUploadPreview(encode(solid(760, 56, band), "PNG"), "image/png");
    ASSERT_TRUE(preview.has_value());
    const QImage image = decodePreview(*preview);
    ASSERT_EQ(image.size(), QSize(76, 56));
    // 760 x 56 fits as 76 x 6 at y = 25.
    EXPECT_TRUE(near(image.pixelColor(38, 28), band));
    // Column 2 is near the band's left end, where lossy coding blurs the colour most, so the
    // failure message prints the colour found.
    EXPECT_TRUE(near(image.pixelColor(2, 26), band))
        << image.pixelColor(2, 26).name().toStdString();
    EXPECT_TRUE(near(image.pixelColor(38, 5), ground));
    EXPECT_TRUE(near(image.pixelColor(38, 50), ground));
}

TEST(UploadPreview, aFourKExportIsShrunkWithoutLosingItsPicture) {
    QImage big = solid(3840, 2160, QColor(10, 120, 200));
    const auto preview = makeUploadPreview(encode(big, "PNG"), "image/png");
    ASSERT_TRUE(preview.has_value());
    const QImage image = decodePreview(*preview);
    EXPECT_TRUE(near(image.pixelColor(38, 28), QColor(10, 120, 200)));
    // The 4K image fits as 76 by 43 at y = 7, so row 2 is still ground.
    EXPECT_TRUE(near(image.pixelColor(38, 2), QColor(0xf8, 0xfa, 0xfc)));
}

// A valid PNG under a non-image type gets no preview, nor do garbage or empty bytes; JPEG bytes
// under image/jpeg do.
TEST(UploadPreview, thereIsNoPreviewForWhatIsNotAReadableImage) {
    const QByteArray png = encode(solid(4, 4, Qt::red), "PNG");
    EXPECT_FALSE(makeUploadPreview(png, "application/pdf").has_value());
    EXPECT_FALSE(makeUploadPreview("not an image", "image/png").has_value());
    EXPECT_FALSE(makeUploadPreview(QByteArray(), "image/png").has_value());
    EXPECT_TRUE(makeUploadPreview(encode(solid(4, 4, Qt::red), "JPG"), "image/jpeg").has_value());
}

}  // namespace
}  // namespace kb::views::cloud
