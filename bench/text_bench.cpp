// Copy text's recognition: a 1000 x 600 area of 14 px screen text, first call (the engine
// loads) and later calls (it stays loaded).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstdio>

#include "views/capture/ocr/text_image.h"
#include "views/capture/ocr/text_recognizer.h"

namespace {

using namespace kb::views::capture::ocr;

GrayImage screenOfText() {
    QImage image(1000, 600, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    QFont font("DejaVu Sans");
    font.setPixelSize(14);
    p.setFont(font);
    p.setPen(QColor(0x1f, 0x23, 0x28));
    const QString line = QStringLiteral(
        "Invoice 2048 was paid on 14 March; the quick brown fox jumps over the lazy dog.");
    for (int y = 20; y < 600; y += 21) p.drawText(QPointF(12, y), line);
    p.end();
    return grayFromRgb32(image.constBits(), image.width(), image.height(),
                         std::size_t(image.bytesPerLine()));
}

void BM_CopyTextOf1000x600At14px(benchmark::State& state) {
    const GrayImage area = screenOfText();
    TextRecognizer recognizer;
    // The first call loads the engine; reported apart, since a user meets it once.
    const auto start = std::chrono::steady_clock::now();
    const Recognition first = recognizer.recognizeHere(area, {"eng"});
    const double firstMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.counters["first_ms"] = firstMs;
    state.counters["lines"] = first.lines;
    for (auto _ : state) {
        Recognition r = recognizer.recognizeHere(area, {"eng"});
        benchmark::DoNotOptimize(r.text.data());
    }
}

}  // namespace

BENCHMARK(BM_CopyTextOf1000x600At14px)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
