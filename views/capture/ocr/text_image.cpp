/*
 * Turns a captured RGB32 picture into the grey image given to recognition. prepareForRecognition
 * takes an Otsu threshold and decides from it whether text is light on dark. It then measures the
 * median line height and enlarges the picture with bilinear sampling, inverting it if needed and
 * adding a white margin. lightOnDark and typicalLineHeight both treat values at or below the
 * threshold as dark, so they need the threshold from inkThreshold on the same image.
 */
#include "views/capture/ocr/text_image.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kb::views::capture::ocr {

namespace {
constexpr int kWantedLineHeight = 20;
constexpr int kMaxFactor = 4;
constexpr int kMargin = 12;
}  // namespace

GrayImage grayFromRgb32(const std::uint8_t* pixels, int width, int height, std::size_t stride) {
    GrayImage out;
    // A null buffer or a non-positive size gives an empty 0 × 0 image.
    if (!pixels || width <= 0 || height <= 0) return out;
    out.width = width;
    out.height = height;
    out.pixels.resize(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        // stride counts bytes and may exceed width × 4, so each row starts from the byte pointer.
        // The top (alpha) byte is ignored.
        const auto* row = reinterpret_cast<const std::uint32_t*>(pixels + std::size_t(y) * stride);
        std::uint8_t* dst = out.pixels.data() + std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = row[x];
            const unsigned r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            // Rec. 601 luma in fixed point.
            dst[x] = std::uint8_t((r * 299 + g * 587 + b * 114 + 500) / 1000);
        }
    }
    return out;
}

int inkThreshold(const GrayImage& image) {
    std::array<std::uint64_t, 256> histogram{};
    for (std::uint8_t p : image.pixels) ++histogram[p];
    const double total = double(image.pixels.size());
    if (total == 0) return 128;
    double sum = 0;
    for (int i = 0; i < 256; ++i) sum += double(i) * double(histogram[std::size_t(i)]);
    double sumBelow = 0, weightBelow = 0, best = -1;
    int threshold = 128;
    // Tries every split into levels up to t and levels above t, and keeps the first split with the
    // largest between-class variance. A picture of one level, say all 200, stops before any split
    // scores, so it keeps 128.
    for (int t = 0; t < 256; ++t) {
        weightBelow += double(histogram[std::size_t(t)]);
        if (weightBelow == 0) continue;
        const double weightAbove = total - weightBelow;
        if (weightAbove == 0) break;
        sumBelow += double(t) * double(histogram[std::size_t(t)]);
        const double meanBelow = sumBelow / weightBelow;
        const double meanAbove = (sum - sumBelow) / weightAbove;
        const double between =
            weightBelow * weightAbove * (meanBelow - meanAbove) * (meanBelow - meanAbove);
        if (between > best) {
            best = between;
            threshold = t;
        }
    }
    return threshold;
}

bool lightOnDark(const GrayImage& image, int threshold) {
    std::size_t dark = 0;
    for (std::uint8_t p : image.pixels) dark += p <= threshold ? 1 : 0;
    // A strict majority is needed: exactly half dark pixels counts as dark text on a light ground.
    return dark * 2 > image.pixels.size();
}

int typicalLineHeight(const GrayImage& image, int threshold) {
    if (image.empty()) return 0;
    const bool inverted = lightOnDark(image, threshold);
    std::vector<int> runs;
    int run = 0;
    for (int y = 0; y < image.height; ++y) {
        bool ink = false;
        // A row holds ink if any pixel lies on the text side of the threshold: dark pixels for
        // dark text, light ones for light text. The scan stops at the first such pixel.
        for (int x = 0; x < image.width && !ink; ++x) {
            const bool dark = image.at(x, y) <= threshold;
            ink = dark != inverted;
        }
        if (ink) {
            ++run;
        } else if (run > 0) {
            runs.push_back(run);
            run = 0;
        }
    }
    if (run > 0) runs.push_back(run);
    if (runs.empty()) return 0;
    // A partial sort for the middle element. With an even count this is the upper of the two
    // middle runs: runs 3, 5, 9 and 12 give 9.
    std::nth_element(runs.begin(), runs.begin() + std::ptrdiff_t(runs.size() / 2), runs.end());
    return runs[runs.size() / 2];
}

double upscaleFactor(int lineHeight) {
    // Lines of 8 px give 20 / 8 = 2.5, while lines of 4 px would give 5 and are held to 4. An
    // unknown (0) or tall line height stays at 1.
    if (lineHeight <= 0 || lineHeight >= kWantedLineHeight) return 1;
    return std::clamp(double(kWantedLineHeight) / lineHeight, 1.0, double(kMaxFactor));
}

GrayImage prepareForRecognition(const GrayImage& image) {
    if (image.empty()) return image;
    const int threshold = inkThreshold(image);
    const bool invert = lightOnDark(image, threshold);
    const double factor = upscaleFactor(typicalLineHeight(image, threshold));
    // Sizes round to the nearest pixel and stay at least 1: 101 px wide at factor 2.5 becomes 253.
    const int width = std::max(1, int(std::lround(image.width * factor)));
    const int height = std::max(1, int(std::lround(image.height * factor)));
    GrayImage out;
    out.width = width + 2 * kMargin;
    out.height = height + 2 * kMargin;
    // The margin takes the background's colour as recognition will see it.
    out.pixels.assign(std::size_t(out.width) * std::size_t(out.height), 255);
    // Clamps coordinates, so samples past an edge repeat the edge pixel. It also flips
    // light-on-dark pictures, so the text always ends up dark.
    const auto source = [&](int x, int y) -> int {
        const int v =
            image.at(std::clamp(x, 0, image.width - 1), std::clamp(y, 0, image.height - 1));
        return invert ? 255 - v : v;
    };
    const double fx = double(image.width) / width, fy = double(image.height) / height;
    for (int y = 0; y < height; ++y) {
        // Sample centres of the enlarged pixels, mapped back into the source.
        const double sy = (y + 0.5) * fy - 0.5;
        // At factor 2, y = 0 maps to sy = −0.25, giving y0 = −1 and wy = 0.75, and clamping makes
        // both rows row 0. At factor 1 every sample lands on a source pixel, so the copy is exact.
        const int y0 = int(std::floor(sy));
        const double wy = sy - y0;
        std::uint8_t* dst =
            out.pixels.data() + std::size_t(y + kMargin) * std::size_t(out.width) + kMargin;
        for (int x = 0; x < width; ++x) {
            const double sx = (x + 0.5) * fx - 0.5;
            const int x0 = int(std::floor(sx));
            const double wx = sx - x0;
            const double top = source(x0, y0) * (1 - wx) + source(x0 + 1, y0) * wx;
            const double bottom = source(x0, y0 + 1) * (1 - wx) + source(x0 + 1, y0 + 1) * wx;
            dst[x] = std::uint8_t(std::lround(top * (1 - wy) + bottom * wy));
        }
    }
    return out;
}

}  // namespace kb::views::capture::ocr
