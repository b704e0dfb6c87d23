#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kb::views::capture::ocr {

// An 8-bit grey picture, one byte a pixel, rows from the top without padding.
struct GrayImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    bool empty() const { return width <= 0 || height <= 0; }
    std::uint8_t at(int x, int y) const {
        return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    }
};

// Grey from 32-bit pixels laid out as Qt's RGB32/ARGB32 (0xAARRGGBB in the machine's
// order), `stride` bytes a row.
GrayImage grayFromRgb32(const std::uint8_t* pixels, int width, int height, std::size_t stride);

// The threshold that best splits the picture's grey levels into two classes (Otsu).
int inkThreshold(const GrayImage& image);

// Whether the background (the larger class) is darker than the text.
bool lightOnDark(const GrayImage& image, int threshold);

// The typical height in pixels of a line of text: the median of the runs of rows that
// hold ink, 0 when no row does.
int typicalLineHeight(const GrayImage& image, int threshold);

// How much to enlarge before recognition: the engine misreads lines much below 20 px,
// and screen text is often smaller. 1 for lines that are tall enough; at most 4.
double upscaleFactor(int lineHeight);

// The picture as recognition wants it: dark text on a light ground, enlarged by
// upscaleFactor with bilinear filtering, with a margin of background around it.
GrayImage prepareForRecognition(const GrayImage& image);

}  // namespace kb::views::capture::ocr
