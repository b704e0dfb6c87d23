// GDI capture under Wine on Xvfb, checked against the X server's own root pixels, which
// gdi_capture_wine.sh painted with noise and dumped (8-bit RGB rows) before the run.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "codec/base64.h"
#include "codec/png_decoder.h"
#include "services/displays.h"

namespace kb::services {
namespace {

// Size of the X root and its pixels as the script dumped them: three bytes per pixel, rows in
// order with no padding.
struct RootPixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgb;
};

RootPixels rootPixels() {
    RootPixels root;
    // KB_ROOT_SIZE holds width and height in decimal with one character between them, which end +
    // 1 skips.
    const char* size = std::getenv("KB_ROOT_SIZE");
    const char* file = std::getenv("KB_ROOT_PIXELS");
    // Without both variables the width stays 0, and SetUp stops the test with a hint to use the
    // script.
    if (!size || !file) return root;
    char* end = nullptr;
    root.width = static_cast<std::uint32_t>(std::strtoul(size, &end, 10));
    root.height = static_cast<std::uint32_t>(std::strtoul(end + 1, nullptr, 10));
    std::ifstream in(file, std::ios::binary);
    // Reads the whole file. SetUp checks its length against width times height times 3.
    root.rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return root;
}

// How many pixels differ, and the first that does.
struct Comparison {
    std::size_t differing = 0;
    std::string first;
};

template <class Pixel>
Comparison compare(const RootPixels& root, Pixel pixel) {
    // pixel returns the captured RGB at (x, y). Every root pixel is checked, so the count covers
    // the whole screen, but only the first mismatch is described.
    Comparison c;
    for (std::uint32_t y = 0; y < root.height; ++y) {
        for (std::uint32_t x = 0; x < root.width; ++x) {
            const std::uint8_t* expected = &root.rgb[(std::size_t{y} * root.width + x) * 3];
            const std::array<std::uint8_t, 3> got = pixel(x, y);
            if (got[0] == expected[0] && got[1] == expected[1] && got[2] == expected[2]) continue;
            // The post-increment builds the description only when the count was still 0, that is,
            // for the first differing pixel.
            if (c.differing++ == 0) {
                c.first = "(" + std::to_string(x) + "," + std::to_string(y) + ") is " +
                          std::to_string(got[0]) + "," + std::to_string(got[1]) + "," +
                          std::to_string(got[2]) + " on screen " + std::to_string(expected[0]) +
                          "," + std::to_string(expected[1]) + "," + std::to_string(expected[2]);
            }
        }
    }
    return c;
}

class GdiCapture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_GT(root.width, 0u) << "run through gdi_capture_wine.sh";
        ASSERT_EQ(root.rgb.size(), std::size_t{root.width} * root.height * 3);
    }
    RootPixels root = rootPixels();
    // The source is the platform's own display source, the same one the program would use on
    // Windows.
    std::unique_ptr<DisplaySource> source = makePlatformDisplaySource();
};

TEST_F(GdiCapture, ListsTheXScreenAsTheOneDisplayInPhysicalPixels) {
    auto displays = listDisplays(*source);
    ASSERT_TRUE(displays.ok()) << displays.error();
    ASSERT_EQ(displays->size(), 1u);
    EXPECT_EQ((*displays)[0].index, 0u);
    EXPECT_EQ((*displays)[0].name, "Display 1");
    EXPECT_EQ((*displays)[0].width, root.width);
    EXPECT_EQ((*displays)[0].height, root.height);
}

TEST_F(GdiCapture, CapturesExactlyThePixelsOfTheXRoot) {
    auto monitors = source->enumerate();
    ASSERT_TRUE(monitors.ok()) << monitors.error();
    ASSERT_EQ(monitors->size(), 1u);
    auto frame = source->capture((*monitors)[0]);
    ASSERT_TRUE(frame.ok()) << frame.error();
    const ImageView& image = frame->image;
    ASSERT_EQ(image.width, root.width);
    ASSERT_EQ(image.height, root.height);
    // Bgrx8 stores blue first, so the lambda swaps bytes 0 and 2 to match the RGB dump and ignores
    // the fourth byte.
    ASSERT_EQ(image.format, PixelFormat::Bgrx8);
    const Comparison c = compare(root, [&](std::uint32_t x, std::uint32_t y) {
        // Rows are image.stride bytes apart, which need not equal width times 4.
        const std::uint8_t* p = image.data + y * image.stride + std::size_t{x} * 4;
        return std::array<std::uint8_t, 3>{p[2], p[1], p[0]};
    });
    EXPECT_EQ(c.differing, 0u) << c.first;
}

TEST_F(GdiCapture, CaptureDisplayAnswersAPngOfTheScreenAndKeepsAnIndexPastTheEnd) {
    // Index 5 lies past the only display. captureDisplay still captures, and must report 5 back
    // rather than fail.
    auto result = captureDisplay(*source, 5);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->displayIndex, 5u);
    EXPECT_EQ(result->width, root.width);
    EXPECT_EQ(result->height, root.height);
    ASSERT_TRUE(result->frame.has_value());
    // writeDataUrl fills dataUrl from the frame. Decoding it back compares the whole PNG round
    // trip with the screen.
    ASSERT_TRUE(writeDataUrl(*result).ok());

    const std::string prefix = "data:image/png;base64,";
    ASSERT_EQ(result->dataUrl.compare(0, prefix.size(), prefix), 0);
    auto png = base64::decode(std::string_view(result->dataUrl).substr(prefix.size()));
    ASSERT_TRUE(png.ok()) << png.error();
    auto header = kb::png::readRgbaHeader(*png);
    ASSERT_TRUE(header.ok()) << header.error();
    ASSERT_EQ(header->width, root.width);
    ASSERT_EQ(header->height, root.height);
    // Rows are packed at width times 4 bytes, the same stride that is passed to decodeRgbaInto.
    std::vector<std::uint8_t> rgba(std::size_t{root.width} * root.height * 4);
    ASSERT_TRUE(
        kb::png::decodeRgbaInto(*png, rgba.data(), std::size_t{root.width} * 4, PixelFormat::Rgba8)
            .ok());
    const Comparison c = compare(root, [&](std::uint32_t x, std::uint32_t y) {
        const std::uint8_t* p = &rgba[(std::size_t{y} * root.width + x) * 4];
        // Every pixel of the captured screen must come out fully opaque in the PNG.
        EXPECT_EQ(p[3], 255);
        return std::array<std::uint8_t, 3>{p[0], p[1], p[2]};
    });
    EXPECT_EQ(c.differing, 0u) << c.first;
}

}  // namespace
}  // namespace kb::services
