// The export a copy or save runs, on a full 3840x2160 display with ten annotations and
// one 1000x1000 blur: composing the surface, the PNG, the data URL, the file written,
// each on its own and then all four in a row.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "codec/data_url.h"
#include "views/capture/editor_state.h"
#include "views/capture/export/compose.h"

namespace {

using namespace kb;
using namespace kb::views::capture;

// The stage matches the picture's size, so composing yields one 4K frame at scale 1. The random
// panels below stay inside it: a panel's right edge is at most 2899 + 899 and its bottom at most
// 1399 + 699.
constexpr int kWidth = 3840, kHeight = 2160;

// A desktop-like picture: panels with lines of small marks, and a noisy photo.
QImage desktopPicture() {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(image.rect(), QColor(0x1e, 0x29, 0x3b));
    // A fixed seed draws the same picture on every run, so PNG sizes and timings can be compared
    // between runs.
    std::mt19937 rng(7);
    for (int i = 0; i < 12; ++i) {
        const QRect panel(int(rng() % 2900), int(rng() % 1400), 600 + int(rng() % 300),
                          400 + int(rng() % 300));
        p.fillRect(panel, QColor(0xf1, 0xf5, 0xf9));
        p.setPen(QColor(0x33, 0x41, 0x55));
        for (int y = panel.top() + 30; y < panel.bottom() - 10; y += 18)
            p.drawLine(panel.left() + 20, y, panel.right() - 20 - int(rng() % 200), y);
    }
    p.end();
    // The block x 2800..3699, y 1500..2099 gets a random red and blue per pixel. This gives the
    // PNG encoder a photo-like area that compresses poorly, unlike the flat panels.
    for (int y = 1500; y < 2100; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 2800; x < 3700; ++x) line[x] = qRgb(int(rng() % 256), 120, int(rng() % 256));
    }
    return image;
}

// The capture open on a 4K stage at scale 1, nothing selected (the whole display).
EditorState scene() {
    EditorState s;
    // An empty CapturedFrame is passed here. The pixels come from Fixture::capture, which each
    // benchmark hands to the compose calls itself.
    loadCapture(s, CapturedFrame{}, "Captured display 1", Size{kWidth, kHeight});
    s.session.imageLoaded = true;
    Document& d = s.document;
    // Each call commits one annotation with kRed, ten in all, and the 1000x1000 blur is first
    // among them.
    auto add = [&](AnnotationBody body) { d.commit({{}, kRed, std::move(body)}); };
    add(BlurArea{{1200, 600, 1000, 1000}, 2});
    add(RectangleShape{{200, 200, 600, 300}, 4, ShapeKind::Rectangle});
    add(RectangleShape{{2600, 300, 500, 400}, 6, ShapeKind::FilledEllipse});
    add(ArrowShape{{900, 900}, {1500, 700}, 6, LineStyle::Arrow});
    add(ArrowShape{{300, 1800}, {1100, 1500}, 4, LineStyle::DashedArrow});
    std::vector<Point> stroke;
    // 200 points, x from 2400 to 3196 in steps of 4, y swinging 60 px around 1700.
    for (int i = 0; i < 200; ++i)
        stroke.push_back({2400.0 + i * 4, 1700 + 60 * std::sin(i / 12.0)});
    add(PencilStroke{stroke, 4});
    add(HighlightArea{{400, 1200, 900, 60}, 2});
    add(TextNote{{2500, 1000}, "Check this value", 32});
    add(CalloutNote{{500, 600}, "Needs a second look", 24});
    add(NumberMarker{{3300, 1900}, 1, 24});
    return s;
}

// Built once through fixture(), so drawing the picture and building the scene fall outside every
// timed loop.
struct Fixture {
    QImage capture = desktopPicture();
    EditorState state = scene();
    Size stage{kWidth, kHeight};
    std::filesystem::path file = std::filesystem::temp_directory_path() / "kb-export-bench.png";
};

Fixture& fixture() {
    // A function-local static is built on first use, which comes after main has created the
    // QApplication.
    static Fixture f;
    return f;
}

// Opened with trunc, so each iteration replaces the previous file instead of growing it.
void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void BM_Compose(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        auto image = composeCapture(f.state, f.capture, f.stage);
        // Touching the pixel pointer keeps the composed image from being optimised away.
        benchmark::DoNotOptimize(image->constBits());
    }
}

void BM_EncodePng(benchmark::State& state) {
    Fixture& f = fixture();
    // Composed once, before the loop, so only PNG encoding is timed.
    const QImage image = *composeCapture(f.state, f.capture, f.stage);
    std::size_t size = 0;
    for (auto _ : state) {
        auto png = encodePng(image);
        size = png->size();
    }
    // Every iteration encodes the same image, so the last size stands for all of them.
    state.counters["png_bytes"] = double(size);
}

void BM_DataUrl(benchmark::State& state) {
    Fixture& f = fixture();
    // The PNG is made once; only the Base64 wrapping is timed.
    const auto png = *composeCapturePng(f.state, f.capture, f.stage);
    for (auto _ : state) benchmark::DoNotOptimize(data_url::encodePng(png).size());
}

// What the quick save's command does with it: decode the data URL, write the file.
void BM_DecodeAndWriteFile(benchmark::State& state) {
    Fixture& f = fixture();
    const std::string url = data_url::encodePng(*composeCapturePng(f.state, f.capture, f.stage));
    // Each iteration decodes the whole URL and then writes the bytes, so both steps are timed
    // together.
    for (auto _ : state) writeFile(f.file, *data_url::decode(url));
}

void BM_WholeExportToFile(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        auto png = composeCapturePng(f.state, f.capture, f.stage);
        const std::string url = data_url::encodePng(*png);
        writeFile(f.file, *data_url::decode(url));
    }
}

// Wall time counts the waits of the file write, which CPU time would miss.
BENCHMARK(BM_Compose)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DataUrl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeAndWriteFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WholeExportToFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Without a display the offscreen platform is used; a QT_QPA_PLATFORM that is already set is
    // kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Removes the temporary PNG. If no benchmark ran, this call builds the fixture first.
    std::filesystem::remove(fixture().file);
    return 0;
}
