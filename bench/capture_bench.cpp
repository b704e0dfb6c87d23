// Screen capture on the running X server (DISPLAY): the whole capture_display path,
// and its parts. Run it through bench/capture_vs_scrot.sh for a prepared screen.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "codec/data_url.h"
#include "codec/png_encoder.h"
#include "services/displays.h"
#ifdef __linux__
#include "services/linux/xcb_display_source.h"
#endif

namespace {

using kb::services::CapturedFrame;
using kb::services::DisplaySource;
using Clock = std::chrono::steady_clock;

// Reads the display index from KB_BENCH_DISPLAY_INDEX as a decimal number; unset or non-numeric
// text gives 0.
std::uint64_t displayIndex() {
    const char* index = std::getenv("KB_BENCH_DISPLAY_INDEX");
    return index ? std::strtoull(index, nullptr, 10) : 0;
}

// Base64 length back to the byte count it encodes.
std::size_t payloadBytes(const std::string& dataUrl) {
    std::size_t n = dataUrl.size() - kb::data_url::kPngPrefix.size();
    // Counts up to two trailing '=' signs. Each 4 Base64 characters carry 3 bytes, less one per
    // '='; for example, 8 characters ending in one '=' give 8 / 4 × 3 − 1 = 5 bytes. The URL is
    // expected to begin with the PNG prefix.
    std::size_t padding = 0;
    while (padding < 2 && n > padding && dataUrl[dataUrl.size() - 1 - padding] == '=') ++padding;
    return n / 4 * 3 - padding;
}

// "ms" is divided by the iteration count, giving the mean per capture. Width and height come from
// the last iteration, and png_bytes is reported only when nonzero.
void setCounters(benchmark::State& state, double totalMs, std::uint32_t width, std::uint32_t height,
                 std::size_t pngBytes) {
    state.counters["ms"] = benchmark::Counter(totalMs, benchmark::Counter::kAvgIterations);
    state.counters["width"] = width;
    state.counters["height"] = height;
    if (pngBytes) state.counters["png_bytes"] = static_cast<double>(pngBytes);
}

// Enumerate, capture, PNG, data URL: what one capture_display call costs a JSON caller.
void BM_CaptureDisplay(benchmark::State& state) {
    // Each iteration times captureDisplay plus the data URL. An error from either skips the
    // benchmark at once, before any counters are set.
    auto source = kb::services::makePlatformDisplaySource();
    double totalMs = 0;
    std::uint32_t width = 0, height = 0;
    std::size_t pngBytes = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto result = kb::services::captureDisplay(*source, displayIndex());
        if (result) {
            // On failure, the write's error replaces the capture result, so the check below
            // reports it.
            if (kb::Status written = kb::writeDataUrl(*result); !written)
                result = std::move(written).takeError();
        }
        totalMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (!result) {
            state.SkipWithError(result.error().c_str());
            return;
        }
        width = result->width;
        height = result->height;
        pngBytes = payloadBytes(result->dataUrl);
        benchmark::DoNotOptimize(result->dataUrl.data());
    }
    setCounters(state, totalMs, width, height, pngBytes);
}

// Enumerate and capture, the frame handed over as it is: what the capture view waits for.
void BM_CaptureDisplayInProcess(benchmark::State& state) {
    auto source = kb::services::makePlatformDisplaySource();
    (void)source->prepare();
    double totalMs = 0;
    std::uint32_t width = 0, height = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto result = kb::services::captureDisplay(*source, displayIndex());
        totalMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (!result) {
            state.SkipWithError(result.error().c_str());
            return;
        }
        width = result->width;
        height = result->height;
        benchmark::DoNotOptimize(result->frame->image.data);
    }
    setCounters(state, totalMs, width, height, 0);
}

// Only the pixels, through the given source.
void captureOnly(benchmark::State& state, DisplaySource& source) {
    // Enumerates once, outside the timing. An index past the list falls back to display 0, and
    // only source.capture is timed.
    auto monitors = source.enumerate();
    if (!monitors || monitors->empty()) {
        state.SkipWithError(monitors ? "no displays" : monitors.error().c_str());
        return;
    }
    const auto index = displayIndex() < monitors->size() ? displayIndex() : 0;
    const auto monitor = (*monitors)[index];
    double totalMs = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto frame = source.capture(monitor);
        totalMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (!frame) {
            state.SkipWithError(frame.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(frame->image.data);
    }
    setCounters(state, totalMs, monitor.width, monitor.height, 0);
}

void BM_CaptureOnly(benchmark::State& state) {
    auto source = kb::services::makePlatformDisplaySource();
    captureOnly(state, *source);
}

#ifdef __linux__
void BM_CaptureOnlyWithoutSharedMemory(benchmark::State& state) {
    // The same capture with shared memory turned off, for comparison with BM_CaptureOnly.
    kb::services::XcbDisplaySource source({.display = {}, .allowSharedMemory = false});
    captureOnly(state, source);
}
#endif

// The encoding half on its own: one frame, PNG and data URL over and over.
void BM_EncodeCapturedFrame(benchmark::State& state) {
    // Captures display 0, not the configured index, once, then times only PNG and data URL
    // encoding of that frame.
    auto source = kb::services::makePlatformDisplaySource();
    auto monitors = source->enumerate();
    if (!monitors || monitors->empty()) {
        state.SkipWithError("no displays");
        return;
    }
    auto frame = source->capture((*monitors)[0]);
    if (!frame) {
        state.SkipWithError(frame.error().c_str());
        return;
    }
    double totalMs = 0;
    std::size_t pngBytes = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto png = kb::png::encodeRgba(frame->image);
        if (!png) {
            state.SkipWithError(png.error().c_str());
            return;
        }
        std::string url = kb::data_url::encodePng(*png);
        totalMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        pngBytes = png->size();
        benchmark::DoNotOptimize(url.data());
    }
    setCounters(state, totalMs, frame->image.width, frame->image.height, pngBytes);
}

// Wall-clock time is used, and each runs at least the given seconds (2 or 1) so the slow captures
// repeat enough.
BENCHMARK(BM_CaptureDisplay)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CaptureOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
#ifdef __linux__
BENCHMARK(BM_CaptureOnlyWithoutSharedMemory)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);
#endif
BENCHMARK(BM_CaptureDisplayInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_EncodeCapturedFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

// Without DISPLAY it prints a note and exits 0, so a headless build counts it as skipped rather
// than failed.
int main(int argc, char** argv) {
#ifdef __linux__
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::printf(
            "capture_bench: DISPLAY is not set; it measures a running X server, skipped.\n");
        return 0;
    }
#endif
    benchmark::Initialize(&argc, argv);
    // Unknown flags end the run with status 1 before anything is measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
