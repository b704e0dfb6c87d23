#include "views/capture/render/blur.h"

#include <QSysInfo>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kb::views::capture {

namespace {

// Where the platform picks a function's version at load time, the row passes also come
// in an AVX2 build, twice as wide as the baseline's SSE2.
#if defined(__GNUC__) && defined(__x86_64__) && defined(__linux__) && !defined(__clang__)
#define KB_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KB_VECTOR_CLONES
#endif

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

// Pixels (four 16-bit channels) swapped across the diagonal, in tiles that stay in
// cache, so that both directions can use the column pass below.
Buffer transposed(const Buffer& in) {
    Buffer out{in.height, in.width, std::vector<Channel>(in.values.size())};
    const Channel* src = in.values.data();
    Channel* dst = out.values.data();
    constexpr int kTile = 32;
    for (int y0 = 0; y0 < in.height; y0 += kTile) {
        for (int x0 = 0; x0 < in.width; x0 += kTile) {
            const int y1 = std::min(in.height, y0 + kTile), x1 = std::min(in.width, x0 + kTile);
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    std::memcpy(
                        dst + (std::size_t(x) * std::size_t(in.height) + std::size_t(y)) * 4,
                        src + (std::size_t(y) * std::size_t(in.width) + std::size_t(x)) * 4,
                        4 * sizeof(Channel));
                }
            }
        }
    }
    return out;
}

// Column sums for every value of a row at once, so memory is read row by row.
KB_VECTOR_CLONES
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
    // Box blurs along x and along y commute: three passes down, then three across on
    // the transposed picture, each a pass over whole rows that the compiler vectorises.
    Buffer scratch = buffer;
    for (int w : widths) {
        if (w > 1) blurVertically(buffer, scratch, Box(w), edge);
    }
    buffer = transposed(buffer);
    scratch = buffer;
    for (int w : widths) {
        if (w > 1) blurVertically(buffer, scratch, Box(w), edge);
    }
    buffer = transposed(buffer);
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
