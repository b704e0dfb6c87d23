/*
 * Builds synthetic desktop screenshots and times the codec steps a capture passes through: PNG
 * encoding with one thread or all of them, Base64 and data URL encoding and decoding, and two ways
 * of reading the PNG back. makeDesktop draws a deterministic BGRX picture. desktop() and
 * desktopPng() cache pictures and their PNGs by size, so each size is drawn and encoded once per
 * process and later benchmarks reuse it. The encode and decode timings read these cached bytes,
 * and most report throughput on raw pixel bytes; the data URL decode counts the text it reads
 * instead.
 */
#include <benchmark/benchmark.h>

#include <QImage>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "codec/base64.h"
#include "codec/data_url.h"
#include "codec/png_decoder.h"
#include "codec/png_encoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Pixels are packed with no row padding, width × 4 bytes per row, in blue, green, red, unused
// order, so view() hands the buffer over as Bgrx8 with that stride.
struct Desktop {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Bytes bgrx;

    kb::ImageView view() const {
        return {bgrx.data(), width, height, std::size_t{width} * 4, kb::PixelFormat::Bgrx8};
    }
};

// A synthetic desktop: flat window panels and title bars, lines of glyph-like
// anti-aliased marks, and one noisy photograph-like region.
Desktop makeDesktop(std::uint32_t width, std::uint32_t height) {
    // The fixed seed 12345 makes every call with the same size produce identical bytes, so PNG
    // sizes and timings compare across runs.
    Desktop d{width, height, Bytes(std::size_t{width} * height * 4)};
    std::mt19937 rng(12345);
    auto put = [&](std::uint32_t x, std::uint32_t y, std::uint8_t r, std::uint8_t g,
                   std::uint8_t b) {
        std::uint8_t* p = &d.bgrx[(std::size_t{y} * width + x) * 4];
        // The fourth byte is written as 0; the Bgrx8 format passed by view() treats it as unused.
        p[0] = b, p[1] = g, p[2] = r, p[3] = 0;
    };

    // Wallpaper: a smooth vertical gradient.
    for (std::uint32_t y = 0; y < height; ++y) {
        // The shade runs from 40 at the top toward 99 at the bottom, e.g. y = height/2 gives 40 +
        // 30 = 70, and blue sits 40 above it.
        const auto shade = static_cast<std::uint8_t>(40 + 60 * y / height);
        for (std::uint32_t x = 0; x < width; ++x)
            put(x, y, 20, shade, static_cast<std::uint8_t>(shade + 40));
    }

    // Glyphs: small random bitmaps, reused like the letters of a font.
    constexpr int kGlyphW = 7, kGlyphH = 11, kGlyphs = 64;
    // Holds 64 glyphs of 7 × 11 cells. Each cell is empty with probability 6/10, full ink 2/10,
    // and a random partial ink 2/10, which gives the soft edges.
    std::vector<std::uint8_t> font(kGlyphs * kGlyphW * kGlyphH);
    for (auto& v : font) {
        const unsigned r = rng() % 10;
        v = r < 6 ? 0 : r < 8 ? 255 : static_cast<std::uint8_t>(rng());  // ink, with soft edges
    }

    struct Window {
        double x0, y0, x1, y1;
        bool photo;
    };
    // Corners are fractions of the picture size, so the layout scales with resolution; only the
    // second window holds the noisy photo.
    const Window windows[] = {
        {0.02, 0.04, 0.48, 0.70, false},
        {0.52, 0.04, 0.98, 0.45, true},
        {0.30, 0.50, 0.90, 0.95, false},
    };
    for (const Window& w : windows) {
        const auto x0 = static_cast<std::uint32_t>(w.x0 * width),
                   x1 = static_cast<std::uint32_t>(w.x1 * width);
        const auto y0 = static_cast<std::uint32_t>(w.y0 * height),
                   y1 = static_cast<std::uint32_t>(w.y1 * height);
        // Each window gets a 30-pixel dark strip on top and a near-white body that the text and
        // photo are drawn over.
        const std::uint32_t titleBar = 30;
        for (std::uint32_t y = y0; y < y1; ++y) {
            for (std::uint32_t x = x0; x < x1; ++x) {
                if (y < y0 + titleBar)
                    put(x, y, 60, 60, 70);
                else
                    put(x, y, 246, 246, 246);
            }
        }
        if (w.photo) {
            const std::uint32_t py0 = y0 + titleBar + 10, px0 = x0 + 10;
            // The photo is inset 10 pixels from the body's edges. Its gradient gets per-pixel
            // noise in [-12, 11], clamped to 0..255.
            for (std::uint32_t y = py0; y + 10 < y1; ++y) {
                for (std::uint32_t x = px0; x + 10 < x1; ++x) {
                    const int noise = static_cast<int>(rng() % 24) - 12;
                    auto c = [&](int base) {
                        return static_cast<std::uint8_t>(std::clamp(base + noise, 0, 255));
                    };
                    put(x, y, c(static_cast<int>(120 + 80 * (x - px0) / (x1 - px0))),
                        c(static_cast<int>(90 + 100 * (y - py0) / (y1 - py0))), c(140));
                }
            }
            continue;
        }
        // Lines of text in the client area.
        for (std::uint32_t ty = y0 + titleBar + 8; ty + kGlyphH < y1; ty += kGlyphH + 6) {
            std::uint32_t tx = x0 + 12;
            // Each text line stops up to a third of the window width short of the right margin, so
            // lines end at ragged lengths like prose.
            const std::uint32_t lineEnd =
                x1 - 12 - static_cast<std::uint32_t>(rng() % ((x1 - x0) / 3 + 1));
            while (tx + kGlyphW < lineEnd) {
                // 74 equally likely choices, of which 10 (about 14%) advance by a glyph width as a
                // space without drawing.
                const unsigned glyph = rng() % (kGlyphs + 10);
                if (glyph >= kGlyphs) {  // a space
                    tx += kGlyphW;
                    continue;
                }
                for (int gy = 0; gy < kGlyphH; ++gy) {
                    for (int gx = 0; gx < kGlyphW; ++gx) {
                        const std::uint8_t ink = font[(glyph * kGlyphH + gy) * kGlyphW + gx];
                        if (!ink) continue;
                        // Full ink 255 gives grey 20 and partial ink blends toward the body colour
                        // 246; cells with ink 0 are skipped, leaving the background.
                        const auto v = static_cast<std::uint8_t>(246 - ink * 226 / 255);
                        put(tx + gx, ty + gy, v, v, v);
                    }
                }
                tx += kGlyphW + 1;
            }
        }
    }
    return d;
}

// Entries are never erased and std::map nodes do not move, so the returned reference stays valid
// for the whole run.
const Desktop& desktop(std::uint32_t width, std::uint32_t height) {
    static std::map<std::pair<std::uint32_t, std::uint32_t>, Desktop> cache;
    auto it = cache.find({width, height});
    if (it == cache.end())
        it = cache.emplace(std::pair{width, height}, makeDesktop(width, height)).first;
    return it->second;
}

const Bytes& desktopPng(std::uint32_t width, std::uint32_t height) {
    static std::map<std::pair<std::uint32_t, std::uint32_t>, Bytes> cache;
    auto it = cache.find({width, height});
    if (it == cache.end()) {
        // Encoded with default options. A failure aborts the process, because every benchmark
        // using this cache needs a real PNG.
        auto png = kb::png::encodeRgba(desktop(width, height).view(), {});
        if (!png.ok()) std::abort();
        it = cache.emplace(std::pair{width, height}, std::move(png).value()).first;
    }
    return it->second;
}

void BM_PngEncode(benchmark::State& state) {
    const Desktop& d = desktop(static_cast<std::uint32_t>(state.range(0)),
                               static_cast<std::uint32_t>(state.range(1)));
    // The third argument is the thread count; the registrations below pass 1 and 0.
    const kb::png::EncodeOptions options{static_cast<unsigned>(state.range(2))};
    std::size_t pngSize = 0;
    for (auto _ : state) {
        auto png = kb::png::encodeRgba(d.view(), options);
        if (!png.ok()) {
            state.SkipWithError(png.error().c_str());
            return;
        }
        pngSize = png->size();
        benchmark::DoNotOptimize(png->data());
    }
    // Throughput is counted on the raw BGRX input, so sizes and thread counts compare on the same
    // scale.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.bgrx.size()));
    state.counters["png_bytes"] = static_cast<double>(pngSize);
}
// threads 0 = every hardware thread.
BENCHMARK(BM_PngEncode)
    ->ArgNames({"w", "h", "threads"})
    ->Args({1920, 1080, 1})
    ->Args({1920, 1080, 0})
    ->Args({3840, 2160, 1})
    ->Args({3840, 2160, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Base64Encode(benchmark::State& state) {
    const Bytes& png = desktopPng(3840, 2160);
    for (auto _ : state) {
        // Uses the 4K PNG, and throughput is the PNG bytes encoded per second.
        std::string text = kb::base64::encode(png);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * png.size()));
}
BENCHMARK(BM_Base64Encode)->Unit(benchmark::kMicrosecond);

void BM_DataUrlEncode(benchmark::State& state) {
    const Bytes& png = desktopPng(3840, 2160);
    for (auto _ : state) {
        std::string url = kb::data_url::encodePng(png);
        benchmark::DoNotOptimize(url.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * png.size()));
}
BENCHMARK(BM_DataUrlEncode)->Unit(benchmark::kMicrosecond);

void BM_DataUrlDecode(benchmark::State& state) {
    // The URL is built once, outside the timing, so only decoding is measured.
    const std::string url = kb::data_url::encodePng(desktopPng(3840, 2160));
    for (auto _ : state) {
        auto bytes = kb::data_url::decode(url);
        if (!bytes.ok()) {
            state.SkipWithError(bytes.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(bytes->data());
    }
    // Measured on the text consumed.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * url.size()));
}
BENCHMARK(BM_DataUrlDecode)->Unit(benchmark::kMicrosecond);

// For comparison: the cost of reading such a PNG back with Qt.
void BM_QtPngDecode(benchmark::State& state) {
    const auto width = static_cast<std::uint32_t>(state.range(0));
    const auto height = static_cast<std::uint32_t>(state.range(1));
    const Bytes& png = desktopPng(width, height);
    for (auto _ : state) {
        QImage image;
        // A fresh QImage is decoded each iteration, and throughput counts the decoded pixels
        // (width × height × 4), as in the decodeRgbaInto case below.
        if (!image.loadFromData(png.data(), static_cast<int>(png.size()), "PNG")) {
            state.SkipWithError("QImage could not read the PNG");
            return;
        }
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * std::size_t{width} * height * 4));
    state.counters["png_bytes"] = static_cast<double>(png.size());
}
BENCHMARK(BM_QtPngDecode)
    ->ArgNames({"w", "h"})
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond);

// The view's fast path for the shell's own PNGs, straight into image memory.
void BM_RgbaPngDecode(benchmark::State& state) {
    const auto width = static_cast<std::uint32_t>(state.range(0));
    const auto height = static_cast<std::uint32_t>(state.range(1));
    const Bytes& png = desktopPng(width, height);
    Bytes out(std::size_t{width} * height * 4);
    for (auto _ : state) {
        // Decodes into one buffer allocated before the loop, rows width × 4 bytes apart, so no
        // allocation is timed.
        if (!kb::png::decodeRgbaInto(png, out.data(), std::size_t{width} * 4,
                                     kb::PixelFormat::Bgra8)) {
            state.SkipWithError("the PNG could not be read");
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
    state.counters["png_bytes"] = static_cast<double>(png.size());
}
BENCHMARK(BM_RgbaPngDecode)
    ->ArgNames({"w", "h"})
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main: it parses the benchmark flags and runs every registration above.
BENCHMARK_MAIN();
