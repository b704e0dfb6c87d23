/*
 * Checks how a captured frame becomes a QImage and how a capture data URL decodes back into a
 * frame. frameOf builds small padded frames in three pixel layouts from a colour grid in which
 * every pixel differs, and showsTheFrame compares a picture against that grid pixel by pixel. The
 * tests cover opaque output for every layout, use of the frame's own buffer and how long it stays
 * alive, empty input, and decoding data URLs both valid and not.
 */
#include "views/capture/capture_image.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QPainter>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "codec/data_url.h"

namespace kb::views::capture {
namespace {

constexpr std::uint32_t kWidth = 5;
constexpr std::uint32_t kHeight = 3;

// Every pixel a different colour, so a shift, a mirror or a channel swap shows.
std::array<std::uint8_t, 3> rgbAt(std::uint32_t x, std::uint32_t y) {
    // At the corner x=4, y=2 the channels are 167, 143 and 110, so no value wraps past 255.
    return {std::uint8_t(40 * x + 7), std::uint8_t(70 * y + 3), std::uint8_t(x * 13 + y * 29)};
}

// A frame in the given layout, with padding at each row's end and its fourth byte 0 as
// an X server leaves it.
CapturedFrame frameOf(PixelFormat format) {
    // Each 5-pixel row is 20 bytes plus 8 bytes of 0xEE padding, a 28-byte stride, so ignoring the
    // stride would show up as wrong colours.
    const std::size_t stride = kWidth * 4 + 8;
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(stride * kHeight, 0xEE);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const auto [r, g, b] = rgbAt(x, y);
            std::uint8_t* p = pixels->data() + y * stride + x * 4;
            if (format == PixelFormat::Rgba8) {
                p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
            } else {
                // Bgrx8 leaves the fourth byte 0, so an image that read it as alpha would be fully
                // transparent.
                p[0] = b, p[1] = g, p[2] = r, p[3] = format == PixelFormat::Bgrx8 ? 0 : 255;
            }
        }
    }
    // The shared pointer in the frame owns the buffer that the image view points into.
    return CapturedFrame{ImageView{pixels->data(), kWidth, kHeight, stride, format}, pixels};
}

::testing::AssertionResult showsTheFrame(const QImage& image) {
    if (image.isNull()) return ::testing::AssertionFailure() << "no picture";
    if (image.width() != int(kWidth) || image.height() != int(kHeight))
        return ::testing::AssertionFailure() << image.width() << "x" << image.height();
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const auto [r, g, b] = rgbAt(x, y);
            const QColor got = image.pixelColor(int(x), int(y));
            // Compares with alpha 255, so any pixel left less than opaque also fails.
            if (got != QColor(r, g, b, 255)) {
                return ::testing::AssertionFailure()
                       << "at " << x << "," << y << ": " << got.name(QColor::HexArgb).toStdString()
                       << " instead of " << QColor(r, g, b).name().toStdString();
            }
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(FrameImage, ShowsExactlyTheCapturedPixelsOpaqueInEveryFrameLayout) {
    for (const PixelFormat format : {PixelFormat::Bgrx8, PixelFormat::Bgra8, PixelFormat::Rgba8}) {
        SCOPED_TRACE(int(format));
        CapturedFrame frame = frameOf(format);
        const QImage image = frameImage(frame);
        EXPECT_TRUE(showsTheFrame(image));
        // Painted onto a stage it blends as opaque, whatever the fourth byte was.
        QImage stage(int(kWidth), int(kHeight), QImage::Format_ARGB32_Premultiplied);
        // A transparent stage stays transparent wherever the drawn image is read as transparent,
        // which showsTheFrame would catch.
        stage.fill(Qt::transparent);
        {
            QPainter painter(&stage);
            painter.drawImage(0, 0, image);
        }
        EXPECT_TRUE(showsTheFrame(stage));
    }
}

TEST(FrameImage, UsesTheFramesOwnPixelsAndKeepsThemAliveAfterTheFrameGoes) {
    QImage image;
    const std::uint8_t* pixels = nullptr;
    {
        CapturedFrame frame = frameOf(PixelFormat::Bgrx8);
        pixels = frame.image.data;
        image = frameImage(frame);
    }
    // Equal addresses show that the image wraps the frame's buffer without copying it.
    EXPECT_EQ(image.constBits(), pixels);
    // The frame is gone by now, so this read needs the image to keep the buffer alive.
    EXPECT_TRUE(showsTheFrame(image));
}

TEST(FrameImage, IsNullForAnEmptyFrame) {
    CapturedFrame none;
    EXPECT_TRUE(frameImage(none).isNull());
}

TEST(DecodeCaptureFrame, AJsonCapturesDataUrlGivesTheSamePictureAsItsFrame) {
    CapturedFrame original = frameOf(PixelFormat::Bgrx8);
    // Encodes the padded Bgrx8 frame, so decoding must give back the same colours whatever layout
    // it returns.
    auto url = data_url::encodeImage(original.image);
    ASSERT_TRUE(url.ok()) << url.error();
    CapturedFrame decoded = decodeCaptureFrame(*url);
    ASSERT_FALSE(decoded.empty());
    EXPECT_TRUE(showsTheFrame(frameImage(decoded)));
}

TEST(DecodeCaptureFrame, GivesAnEmptyFrameForWhatIsNoPicture) {
    // Covers a string with no comma, a payload that decodes to no picture and an empty payload.
    for (const char* url : {"no comma", "data:image/png;base64,AAAA", "data:image/png;base64,"}) {
        EXPECT_TRUE(decodeCaptureFrame(url).empty()) << url;
    }
}

}  // namespace
}  // namespace kb::views::capture
