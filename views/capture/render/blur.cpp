#include "views/capture/render/blur.h"

#include <QSysInfo>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kb::views::capture {

namespace {

// The passes run on 16-bit channels with 6 fractional bits, so that rounding between
// passes does not eat into thin, bright details.
constexpr int kFraction = 6;
using Channel = std::uint16_t;

// A running box sum over premultiplied ARGB, four channels side by side. The
// reciprocal is fixed point (16 bits): sum * inverse stays below 2^32 for any width.
struct Box {
    int radius;
    std::uint32_t inverse;
    explicit Box(int width)
        : radius((width - 1) / 2), inverse(std::uint32_t((65536 + width / 2) / width)) {}
    Channel average(std::uint32_t sum) const { return Channel((sum * inverse + 32768) >> 16); }
};

struct Buffer {
    int width = 0, height = 0;
    std::vector<Channel> values;  // width * height * 4
    Channel* row(int y) { return values.data() + std::size_t(y) * std::size_t(width) * 4; }
    const Channel* row(int y) const {
        return values.data() + std::size_t(y) * std::size_t(width) * 4;
    }
};

void blurRow(const Channel* src, Channel* dst, int n, const Box& box, BlurEdge edge) {
    const int r = box.radius;
    const bool extend = edge == BlurEdge::Extend;
    std::uint32_t sum[4] = {0, 0, 0, 0};
    auto at = [&](int x, int c) -> std::uint32_t {
        if (x < 0) return extend ? src[c] : 0;
        if (x >= n) return extend ? src[(n - 1) * 4 + c] : 0;
        return src[x * 4 + c];
    };
    for (int c = 0; c < 4; ++c) {
        for (int x = -r; x <= r; ++x) sum[c] += at(x, c);
    }
    // The middle, where the window never leaves the row, without edge tests.
    const int safeFrom = r, safeTo = n - r - 1;
    for (int x = 0; x < n; ++x) {
        if (x >= safeFrom && x < safeTo) {
            const Channel* add = src + (x + r + 1) * 4;
            const Channel* sub = src + (x - r) * 4;
            for (int c = 0; c < 4; ++c) {
                dst[x * 4 + c] = box.average(sum[c]);
                sum[c] += std::uint32_t(add[c]) - sub[c];
            }
            continue;
        }
        for (int c = 0; c < 4; ++c) {
            dst[x * 4 + c] = box.average(sum[c]);
            sum[c] += at(x + r + 1, c) - at(x - r, c);
        }
    }
}

void blurHorizontally(Buffer& image, const Box& box, BlurEdge edge) {
    std::vector<Channel> row(std::size_t(image.width) * 4);
    for (int y = 0; y < image.height; ++y) {
        blurRow(image.row(y), row.data(), image.width, box, edge);
        std::copy(row.begin(), row.end(), image.row(y));
    }
}

// Column sums for every value of a row at once, so memory is read row by row.
void blurVertically(Buffer& image, Buffer& scratch, const Box& box, BlurEdge edge) {
    const int h = image.height, r = box.radius;
    const std::size_t values = std::size_t(image.width) * 4;
    const bool extend = edge == BlurEdge::Extend;
    std::vector<std::uint32_t> sum(values, 0);
    auto rowAt = [&](int y) -> const Channel* {
        if (y < 0) return extend ? image.row(0) : nullptr;
        if (y >= h) return extend ? image.row(h - 1) : nullptr;
        return image.row(y);
    };
    for (int y = -r; y <= r; ++y) {
        if (const Channel* row = rowAt(y)) {
            for (std::size_t i = 0; i < values; ++i) sum[i] += row[i];
        }
    }
    for (int y = 0; y < h; ++y) {
        Channel* out = scratch.row(y);
        for (std::size_t i = 0; i < values; ++i) out[i] = box.average(sum[i]);
        if (const Channel* add = rowAt(y + r + 1)) {
            for (std::size_t i = 0; i < values; ++i) sum[i] += add[i];
        }
        if (const Channel* sub = rowAt(y - r)) {
            for (std::size_t i = 0; i < values; ++i) sum[i] -= sub[i];
        }
    }
    std::swap(image.values, scratch.values);
}

}  // namespace

std::array<int, 3> gaussianBoxes(double sigma) {
    // Three boxes whose variances add up to sigma squared as closely as odd widths allow.
    constexpr int n = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    lower = std::max(lower, 1);
    const int upper = lower + 2;
    const double m =
        (12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) / (-4.0 * lower - 4);
    const int smaller = std::clamp(int(std::lround(m)), 0, n);
    std::array<int, 3> widths{};
    for (int i = 0; i < n; ++i) widths[std::size_t(i)] = i < smaller ? lower : upper;
    return widths;
}

int blurReach(double sigma) {
    int reach = 0;
    for (int w : gaussianBoxes(sigma)) reach += (w - 1) / 2;
    return reach;
}

void gaussianBlur(QImage& image, double sigma, BlurEdge edge) {
    if (image.isNull() || sigma <= 0) return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Buffer buffer{image.width(), image.height(), {}};
    buffer.values.resize(std::size_t(buffer.width) * std::size_t(buffer.height) * 4);
    for (int y = 0; y < buffer.height; ++y) {
        const std::uint8_t* in = image.constScanLine(y);
        Channel* out = buffer.row(y);
        for (int i = 0; i < buffer.width * 4; ++i) out[i] = Channel(in[i] << kFraction);
    }
    const std::array<int, 3> widths = gaussianBoxes(sigma);
    // Box blurs along x and along y commute: three passes each way.
    for (int w : widths) {
        if (w > 1) blurHorizontally(buffer, Box(w), edge);
    }
    Buffer scratch = buffer;
    for (int w : widths) {
        if (w > 1) blurVertically(buffer, scratch, Box(w), edge);
    }
    constexpr int kHalf = 1 << (kFraction - 1);
    // Where alpha sits in the bytes of a 32-bit pixel.
    const int alpha = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? 3 : 0;
    for (int y = 0; y < buffer.height; ++y) {
        const Channel* in = buffer.row(y);
        std::uint8_t* out = image.scanLine(y);
        for (int x = 0; x < buffer.width * 4; x += 4) {
            auto channel = [&](int i) { return std::min(255, (in[x + i] + kHalf) >> kFraction); };
            // Premultiplied colour never exceeds its alpha, whatever the rounding did.
            const int a = channel(alpha);
            for (int i = 0; i < 4; ++i)
                out[x + i] = std::uint8_t(i == alpha ? a : std::min(channel(i), a));
        }
    }
}

}  // namespace kb::views::capture
