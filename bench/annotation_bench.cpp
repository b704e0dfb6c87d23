// The annotation editor's two costs that users feel: the repaint after one pointer
// move while dragging over a busy 4K capture, and painting the annotations into the
// export at scale 2. Fifty mixed annotations, three of them blur areas.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

#include "fake_shell.h"
#include "views/capture/capture_face.h"
#include "views/capture/edit/keep_inside.h"
#include "views/capture/render/export_painter.h"

namespace {

// Set when the scene or a benchmark could not do what it measures: the run then fails.
bool failed = false;

// Sets `failed`, which main turns into exit status 1, and skips this benchmark with the reason.
void fail(benchmark::State& state, const char* why) {
    failed = true;
    state.SkipWithError(why);
}

using namespace kb::views;
using namespace kb::views::capture;

// The scene's capture, window and drawn annotations all use this 4K size; the export benchmarks
// paint onto it.
constexpr int kWidth = 3840, kHeight = 2160;

// A desktop-like picture: panels, lines of small marks, a noisy photo.
QImage desktopPicture(int width, int height) {
    // The fixed seed 7 draws the same picture on every call. Panel x stays below width − 900 and
    // panel width below 900 (and likewise 700 vertically), so each panel fits inside the picture.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(image.rect(), QColor(0x1e, 0x29, 0x3b));
    std::mt19937 rng(7);
    for (int i = 0; i < 12; ++i) {
        const QRect panel(int(rng() % unsigned(width - 900)), int(rng() % unsigned(height - 700)),
                          600 + int(rng() % 300), 400 + int(rng() % 300));
        p.fillRect(panel, QColor(0xf1, 0xf5, 0xf9));
        p.setPen(QColor(0x33, 0x41, 0x55));
        for (int y = panel.top() + 30; y < panel.bottom() - 10; y += 18)
            p.drawLine(panel.left() + 20, y, panel.right() - 20 - int(rng() % 200), y);
    }
    // The noisy block spans columns 2800–3699 and rows 1500–2099, written straight into scanlines,
    // so the picture must be at least 3700 × 2100; the 4K size meets this.
    for (int y = 1500; y < 2100; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 2800; x < 3700; ++x) line[x] = qRgb(int(rng() % 256), 120, int(rng() % 256));
    }
    return image;
}

// 50 annotations spread over a stage of the given size; 3 are blurs.
std::vector<Annotation> mixedAnnotations(double stageW, double stageH) {
    // The fixed seed 42 makes every call with the same stage size return the same 50 annotations,
    // so the scene and the export see one layout.
    std::mt19937 rng(42);
    // Returns a point at least `margin` from every edge. For example, on a 1920-wide stage with
    // margin 300, x falls in 300..1619.
    auto at = [&](double margin) {
        return Point{margin + double(rng() % unsigned(stageW - 2 * margin)),
                     margin + double(rng() % unsigned(stageH - 2 * margin))};
    };
    const Color colors[] = {kRed, kOrange, kGreen, kBlue, kWhite};
    std::vector<Annotation> list;
    auto add = [&](AnnotationBody body) {
        // The colour cycles through the five by position, and each annotation gets a fresh id from
        // newAnnotationId.
        list.push_back({newAnnotationId(), colors[list.size() % 5], std::move(body)});
    };
    // k is 2 for the 3840 stage and 1 for 1920, so a blur is 720 × 440 in the scene and 360 × 220
    // in the export.
    const double k = stageW / 1920;  // sizes follow the stage
    // Counts are 3 + 10 + 8 + 6 + 5 + 6 + 6 + 6 = 50, the number the Scene checks after drawing.
    for (int i = 0; i < 3; ++i) {
        const Point p = at(300 * k);
        add(BlurArea{{p.x, p.y, 360 * k, 220 * k}, 2});
    }
    for (int i = 0; i < 10; ++i) {
        const Point p = at(200 * k);
        // Stroke widths cycle 2, 4, 6, 8, 10, and the shape kind cycles through the first four
        // values.
        add(RectangleShape{{p.x, p.y, 180 * k, 110 * k}, 2 + 2 * (i % 5), ShapeKind(i % 4)});
    }
    for (int i = 0; i < 8; ++i) {
        const Point a = at(300 * k);
        // The arrow's end lies within ±200k horizontally and ±150k vertically of its start.
        const Point b{a.x + (double(rng() % 400) - 200) * k, a.y + (double(rng() % 300) - 150) * k};
        add(ArrowShape{a, b, 2 + 2 * (i % 5), LineStyle(i % 4)});
    }
    for (int i = 0; i < 6; ++i) {
        const Point o = at(250 * k);
        std::vector<Point> points;
        for (int j = 0; j < 120; ++j)
            points.push_back({o.x + j * 1.6 * k, o.y + 40 * k * std::sin(j / 9.0)});
        add(PencilStroke{points, 4});
    }
    for (int i = 0; i < 5; ++i) {
        const Point p = at(200 * k);
        add(HighlightArea{{p.x, p.y, 260 * k, 28 * k}, 2});
    }
    for (int i = 0; i < 6; ++i) add(TextNote{at(300 * k), "Check this value", 20});
    for (int i = 0; i < 6; ++i) add(CalloutNote{at(300 * k), "Needs a second look", 16});
    for (int i = 0; i < 6; ++i) add(NumberMarker{at(100 * k), i + 1, 24});
    return list;
}

// The face full screen on a 4K capture, with the 50 annotations drawn.
struct Scene {
    // Supplies the capture as a PNG data URL and records the shell commands the face sends; the
    // constructor waits on those records.
    testing::FakeShell fake;
    std::unique_ptr<CaptureFace> face;

    // Order matters: load, show and wait for exposure, wait until native capture is available,
    // trigger, then wait up to 20 s for the overlay command before any pointer input.
    Scene() {
        fake.image = testing::pngDataUrl(desktopPicture(kWidth, kHeight));
        face = std::make_unique<CaptureFace>(
            std::make_unique<kb::ShellClient>(fake.bridge, "capture"));
        // What the view's load sequence does: the display list and the trigger listener.
        face->controller().load();
        face->resize(kWidth, kHeight);
        face->show();
        (void)QTest::qWaitForWindowExposed(face.get());
        (void)QTest::qWaitFor(
            [&] { return face->controller().state().session.nativeCaptureAvailable; });
        fake.trigger();
        (void)QTest::qWaitFor([&] { return fake.count("set_capture_overlay(true)") == 1; }, 20000);
        // A press-drag-release across the whole screen less 20 pixels at each edge, made before
        // any annotation is drawn.
        drag({20, 20}, {kWidth - 20, kHeight - 20});
        for (const Annotation& a : mixedAnnotations(kWidth, kHeight)) draw(a);
        settle();
        // A short count only marks the run failed; the scene is still kept for the benchmarks.
        if (face->controller().state().document.annotations().size() != 50) {
            std::fprintf(stderr, "only %zu annotations could be drawn\n",
                         face->controller().state().document.annotations().size());
            failed = true;
        }
    }
    // Draws one annotation as a user would: its tool, its style, its gesture. A press
    // that would land on an earlier annotation moves the new one a little further on.
    void draw(Annotation a) {
        // Retries up to 60 times until the annotation count grows. A press point already on an
        // annotation shifts the annotation by (37, 23) and tries again.
        CaptureController& c = face->controller();
        const std::size_t before = c.state().document.annotations().size();
        for (int attempt = 0; attempt < 60 && c.state().document.annotations().size() == before;
             ++attempt) {
            const Point start = pressPoint(a);
            if (c.annotationAt(start)) {
                a = shifted(a, 37, 23);
                continue;
            }
            // Tool and style are set before the gesture so the new annotation takes them.
            const Tool tool = toolFor(a.type());
            c.selectTool(tool);
            c.edit([&](EditorController& e) {
                e.setColor(a.color);
                std::visit(
                    [&](const auto& body) {
                        // Each requires-expression applies only the fields this body type has;
                        // other editor settings keep their previous values.
                        if constexpr (requires { body.strokeWidth; })
                            e.setStrokeWidth(body.strokeWidth);
                        if constexpr (requires { body.fontSize; }) e.setFontSize(body.fontSize);
                        if constexpr (requires { body.shapeKind; }) e.setShapeKind(body.shapeKind);
                        if constexpr (requires { body.lineStyle; }) e.setLineStyle(body.lineStyle);
                    },
                    a.body);
            });
            gesture(a, start);
        }
    }
    // Maps each annotation type to the tool that draws it. The final return is reached only for a
    // value outside the listed cases.
    static Tool toolFor(AnnotationType type) {
        switch (type) {
            case AnnotationType::Rectangle:
                return Tool::Rectangle;
            case AnnotationType::Blur:
                return Tool::Blur;
            case AnnotationType::Highlight:
                return Tool::Highlight;
            case AnnotationType::Arrow:
                return Tool::Arrow;
            case AnnotationType::Pencil:
                return Tool::Pencil;
            case AnnotationType::Text:
                return Tool::Text;
            case AnnotationType::Callout:
                return Tool::Callout;
            case AnnotationType::Marker:
                return Tool::Marker;
        }
        return Tool::Rectangle;
    }
    // Presses at the rectangle's top-left for rectangle-based bodies, an arrow's start, or a
    // stroke's first point. Otherwise it uses the body's `at`, or the origin when there is none.
    static Point pressPoint(const Annotation& a) {
        if (const Rect* r = rectOf(a)) return {r->x, r->y};
        if (const auto* arrow = std::get_if<ArrowShape>(&a.body)) return arrow->start;
        if (const auto* stroke = std::get_if<PencilStroke>(&a.body)) return stroke->points.front();
        return std::visit(
            [](const auto& body) -> Point {
                if constexpr (requires { body.at; })
                    return body.at;
                else
                    return {};
            },
            a.body);
    }
    // Press at the start, move to the rectangle's far corner, the arrow's end or along every
    // stroke point, then release at the last point. Bodies without a path are a plain click;
    // bodies with text then set and commit it.
    void gesture(const Annotation& a, Point start) {
        const QPointF from(start.x, start.y);
        send(QEvent::MouseButtonPress, from);
        std::vector<QPointF> path;
        if (const Rect* r = rectOf(a)) path.push_back({r->x + r->width, r->y + r->height});
        if (const auto* arrow = std::get_if<ArrowShape>(&a.body))
            path.push_back({arrow->end.x, arrow->end.y});
        if (const auto* stroke = std::get_if<PencilStroke>(&a.body)) {
            for (Point p : stroke->points) path.push_back({p.x, p.y});
        }
        for (QPointF p : path) send(QEvent::MouseMove, p);
        send(QEvent::MouseButtonRelease, path.empty() ? from : path.back());
        CaptureController& c = face->controller();
        std::visit(
            [&](const auto& body) {
                if constexpr (requires { body.text; }) {
                    c.setTextValue(body.text);
                    c.commitText();
                }
            },
            a.body);
        settle();
    }
    // Press and move report the left button held; release reports no buttons, matching Qt's state
    // after a release.
    void send(QEvent::Type type, QPointF at) {
        QMouseEvent event(type, at, face->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(face.get(), &event);
    }
    // A single move between press and release, followed by a repaint.
    void drag(QPointF from, QPointF to) {
        send(QEvent::MouseButtonPress, from);
        send(QEvent::MouseMove, to);
        send(QEvent::MouseButtonRelease, to);
        settle();
    }
    // Paints whatever is waiting, as the next frame would.
    static void settle() { QApplication::processEvents(); }
};

// Made on first use, and gone before the application: its widgets need it.
std::unique_ptr<Scene> theScene;
// Made lazily, so runs that select only the export benchmarks never build the 4K face. main resets
// it while the QApplication still exists.
Scene& scene() {
    if (!theScene) theScene = std::make_unique<Scene>();
    return *theScene;
}

// Searches in drawing order and returns nullptr when no annotation has the type. The pointer
// refers into the document, so any edit to the document can invalidate it.
const Annotation* first(AnnotationType type) {
    for (const Annotation& a : scene().face->controller().state().document.annotations()) {
        if (a.type() == type) return &a;
    }
    return nullptr;
}

// One pointer move of a gesture, then the repaint it causes.
void dragRepaint(benchmark::State& state, Tool tool, QPointF start, bool pressOnAnnotation) {
    // The gesture type is checked right after the press: a move is expected when pressing on an
    // annotation, a drawing otherwise. A mismatch marks the run failed, but the loop still runs.
    Scene& s = scene();
    s.face->controller().selectTool(tool);
    s.settle();
    const std::size_t count = s.face->controller().state().document.annotations().size();
    s.send(QEvent::MouseButtonPress, start);
    const auto& drag = s.face->controller().state().drag;
    const bool moving = drag && std::holds_alternative<AnnotationMove>(*drag);
    const bool drawing = drag && std::holds_alternative<DrawGesture>(*drag);
    if (pressOnAnnotation ? !moving : !drawing) fail(state, "the press began no gesture");
    state.counters["annotations"] =
        double(s.face->controller().state().document.annotations().size());
    s.settle();
    int step = 0;
    QPointF last = start;
    for (auto _ : state) {
        // Back and forth across 400 px, as a hand would.
        const double dx = 200 * std::sin(step++ / 20.0) + 200;
        last = start + QPointF(dx, dx / 2);
        s.send(QEvent::MouseMove, last);
        s.settle();
    }
    // A move ends where it began; a drawing is kept, then undone.
    s.send(QEvent::MouseButtonRelease, pressOnAnnotation ? start : last);
    s.settle();
    // Drop what a drawing gesture added; a moved annotation is back where it began.
    if (s.face->controller().state().document.annotations().size() > count)
        s.face->controller().undo();
    s.settle();
}

void BM_RepaintWhileDrawingARectangle(benchmark::State& state) {
    dragRepaint(state, Tool::Rectangle, {1000, 700}, false);
}

void BM_RepaintWhileDrawingAPencilStroke(benchmark::State& state) {
    dragRepaint(state, Tool::Pencil, {1000, 700}, false);
}

// Presses at the arrow's midpoint with the rectangle tool selected; dragRepaint expects that press
// to start a move.
void BM_RepaintWhileMovingAnArrow(benchmark::State& state) {
    const Annotation* found = first(AnnotationType::Arrow);
    if (!found) return fail(state, "the scene has no arrow");
    const ArrowShape arrow = std::get<ArrowShape>(found->body);
    const QPointF mid((arrow.start.x + arrow.end.x) / 2, (arrow.start.y + arrow.end.y) / 2);
    dragRepaint(state, Tool::Rectangle, mid, true);
}

void BM_RepaintWhileMovingABlur(benchmark::State& state) {
    const Annotation* found = first(AnnotationType::Blur);
    if (!found) return fail(state, "the scene has no blur");
    // Presses 20 pixels inside the blur's top-left corner, where it lies on the blur.
    const Rect r = std::get<BlurArea>(found->body).rect;
    dragRepaint(state, Tool::Rectangle, {r.x + 20, r.y + 20}, true);
}

// Export: the 50 annotations painted onto the 3840x2160 surface of a 1920x1080 stage.
void BM_ExportPaintingAtScaleTwo(benchmark::State& state) {
    // The annotations are laid out for a 1920 × 1080 stage (k = 1), while the capture and surface
    // are 3840 × 2160.
    const QImage capture = desktopPicture(kWidth, kHeight);
    const std::vector<Annotation> list = mixedAnnotations(1920, 1080);
    const QImage clean = capture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Copying the clean surface is excluded from timing, so each iteration paints onto an
        // unpainted capture.
        state.PauseTiming();
        QImage surface = clean.copy();
        state.ResumeTiming();
        QPainter p(&surface);
        for (const Annotation& a : list) drawAnnotation(p, capture, a, {0, 0, 1920, 1080}, 2, 2);
        // Ending the painter inside the timed region counts any painting it had left to finish.
        p.end();
        benchmark::DoNotOptimize(surface.constBits());
    }
}

void BM_ExportOneBlurAtScaleTwo(benchmark::State& state) {
    const QImage capture = desktopPicture(kWidth, kHeight);
    // A single blur the size the 1920 stage gives blurs; the surface is converted once, outside
    // the loop.
    const Annotation blur{"b", kRed, BlurArea{{500, 300, 360, 220}, 2}};
    QImage surface = capture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&surface);
        drawAnnotation(p, capture, blur, {0, 0, 1920, 1080}, 2, 2);
    }
}

// Process CPU time also counts work on threads other than the benchmark's own.
BENCHMARK(BM_RepaintWhileDrawingARectangle)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_RepaintWhileDrawingAPencilStroke)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_RepaintWhileMovingAnArrow)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_RepaintWhileMovingABlur)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_ExportPaintingAtScaleTwo)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_ExportOneBlurAtScaleTwo)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

// Defaults to Qt's offscreen platform so the run needs no display. The QApplication is made before
// the benchmarks and the scene is dropped before it; the exit status reports `failed`.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theScene.reset();
    return failed ? 1 : 0;
}
