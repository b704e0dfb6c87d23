/*
 * Tests the capture export path. exportGeometry turns a selection in stage coordinates into an
 * output size and a source rectangle in the capture's own pixels. composeCapture crops the
 * picture, or the session's captured frame when no picture is passed, and paints only the
 * committed annotations at that resolution. composeCapturePng encodes the same result. Failures
 * come back as error values with fixed texts rather than exceptions. The helpers build a
 * deterministic noise picture, compare pixels ignoring format and alpha, and open an editor state
 * with a chosen selection.
 */
#include "views/capture/export/compose.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <random>

#include "../render/pixel_support.h"
#include "../test_support.h"
#include "fake_shell.h"

namespace kb::views::capture {
namespace {

using namespace testing;

// Every pixel different from its neighbours, so any shift or scaling shows.
QImage noise(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    // The fixed seed gives the same picture on every run. Blue is x % 256, so adjacent columns
    // always differ and a one-pixel shift cannot pass unnoticed.
    std::mt19937 rng(3);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) line[x] = qRgb(int(rng() % 256), int(rng() % 256), x % 256);
    }
    return image;
}

// Different sizes fail at once. Otherwise only red, green and blue are compared, so alpha and the
// stored format never matter.
bool samePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return false;
    // Both images are converted to RGB32, so a decoded PNG in another format can still be compared
    // with the in-memory result.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            if (qRed(p[col]) != qRed(q[col]) || qGreen(p[col]) != qGreen(q[col]) ||
                qBlue(p[col]) != qBlue(q[col]))
                return false;
        }
    }
    return true;
}

// Starts from the shared test helper's open capture and replaces only the selection; nullopt
// stands for no area chosen.
EditorState openWith(std::optional<Rect> selection) {
    EditorState s = openCapture();
    s.selection = selection;
    return s;
}

TEST(ExportGeometry, theSelectionAtTheCapturesOwnResolutionOrTheWholeDisplay) {
    struct Case {
        const char* what;
        std::optional<Rect> selection;
        Size stage;
        QSize image;
        QSize size;
        QRect source;
    };
    // Worked numbers: at 1920/1280 = 1.5, Rect{10,10,5,5} gives source 15,15 and 7.5 rounded up to
    // 8. At 2560/2048 = 1.25, x 101 gives 126.25 → 126, y 51 gives 63.75 → 64, and the sides
    // 253.75 and 123.75 give 254 and 124. A zero-size click, a 4 px side or no selection all fall
    // back to the whole image.
    const Case cases[] = {
        {"no selection", std::nullopt, {1280, 720}, {2560, 1440}, {2560, 1440}, {0, 0, 2560, 1440}},
        {"a click without a drag",
         Rect{300, 200, 0, 0},
         {1280, 720},
         {2560, 1440},
         {2560, 1440},
         {0, 0, 2560, 1440}},
        {"4 px wide is too small",
         Rect{300, 200, 4, 100},
         {1280, 720},
         {1280, 720},
         {1280, 720},
         {0, 0, 1280, 720}},
        {"5 x 5 at 150 % gives 8 x 8",
         Rect{10, 10, 5, 5},
         {1280, 720},
         {1920, 1080},
         {8, 8},
         {15, 15, 8, 8}},
        {"2560 x 1440 at 125 % stays whole",
         std::nullopt,
         {2048, 1152},
         {2560, 1440},
         {2560, 1440},
         {0, 0, 2560, 1440}},
        {"a selection at 125 %",
         Rect{101, 51, 203, 99},
         {2048, 1152},
         {2560, 1440},
         {254, 124},
         {126, 64, 254, 124}},
        {"fractional stage pixels",
         Rect{0.5, 0.5, 10.3, 10.2},
         {100, 100},
         {100, 100},
         {10, 10},
         {1, 1, 10, 10}},
    };
    for (const Case& c : cases) {
        // Labels each failing expectation with the case's description, since every case runs
        // inside one test.
        SCOPED_TRACE(c.what);
        const ExportGeometry g =
            exportGeometry(c.selection, c.stage, c.image.width(), c.image.height());
        EXPECT_EQ(QSize(g.width, g.height), c.size);
        EXPECT_EQ(QRect(g.sourceX, g.sourceY, g.sourceWidth, g.sourceHeight), c.source);
    }
}

TEST(ComposeCapture, withoutAnnotationsTheExportIsExactlyTheSelectedPixels) {
    const QImage picture = noise(300, 200);
    // Stage at 2/3 of the picture: scale 1.5.
    const EditorState s = openWith(Rect{20, 10, 100, 60});
    // The selection is multiplied by 1.5: 20,10 becomes 30,15 and 100 x 60 becomes 150 x 90, which
    // is exactly the copy compared below.
    auto image = composeCapture(s, picture, {200, 400.0 / 3});
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->size(), QSize(150, 90));
    EXPECT_TRUE(samePixels(*image, picture.copy(30, 15, 150, 90)));

    // And the PNG holds the same pixels.
    auto png = composeCapturePng(s, picture, {200, 400.0 / 3});
    ASSERT_TRUE(png) << png.error();
    QImage decoded;
    // The byte vector's size is cast to int for Qt. The format is named explicitly so the bytes
    // must really be PNG.
    ASSERT_TRUE(decoded.loadFromData(png->data(), int(png->size()), "PNG"));
    EXPECT_TRUE(samePixels(decoded, *image));
}

TEST(ComposeCapture, withoutTheStagePictureTheCapturedFrameGivesTheSamePixels) {
    const QImage picture = noise(120, 80);
    EditorState s = openWith(Rect{10, 10, 50, 40});
    // The shared pointer keeps the pixel buffer alive as long as the frame that borrows
    // constBits() from it. RGB32 pixels lie in memory as B, G, R, X bytes on little-endian
    // machines, hence Bgrx8.
    auto held = std::make_shared<QImage>(picture);
    s.session.captureImage = CapturedFrame{
        ImageView{held->constBits(), std::uint32_t(held->width()), std::uint32_t(held->height()),
                  std::size_t(held->bytesPerLine()), PixelFormat::Bgrx8},
        held};
    auto fromFrame = composeCapture(s, picture, {120, 80});
    // An empty QImage leaves composeCapture only the session's captured frame to read from. Both
    // results must match each other and the plain crop.
    auto fromDataUrl = composeCapture(s, QImage(), {120, 80});
    ASSERT_TRUE(fromFrame);
    ASSERT_TRUE(fromDataUrl) << fromDataUrl.error();
    EXPECT_TRUE(samePixels(*fromFrame, *fromDataUrl));
    EXPECT_TRUE(samePixels(*fromFrame, picture.copy(10, 10, 50, 40)));
}

TEST(ComposeCapture, annotationsOutsideTheAreaAreCutOrMissingAndTheDraftAndTextEditorNeverShow) {
    const QImage picture =
        filled(400, 300, QColor(200, 200, 200)).convertToFormat(QImage::Format_RGB32);
    const Rect area{100, 100, 100, 100};
    const QImage plain = picture.copy(100, 100, 100, 100);

    EditorState s = openWith(area);
    // The draft and the open text editor must not appear in the export. Only committed annotations
    // are painted.
    s.document.setDraft(rectangle({120, 120, 40, 40}));
    s.textEditor = TextEditorState{{130, 150}, "typed", TextKind::Text};
    s.document.commit(rectangle({10, 10, 50, 50}));  // wholly outside
    auto image = composeCapture(s, picture, {400, 300});
    ASSERT_TRUE(image);
    EXPECT_TRUE(samePixels(*image, plain)) << "nothing of the draft, the text or the outside box";

    // Half in, half out: the frame shows up to the image's edge.
    s.document.commit(rectangle({150, 120, 100, 40}, ShapeKind::Rectangle, 4));
    image = composeCapture(s, picture, {400, 300});
    ASSERT_TRUE(image);
    // inkBounds gives the bounding box of the pixels the reddish test accepts. Only this frame is
    // red, because the grey picture and the skipped items add none.
    const QRect red = inkBounds(*image, reddish);
    EXPECT_EQ(red.left(), 48);
    EXPECT_EQ(red.right(), 99) << "cut at the image's right edge";
    EXPECT_EQ(red.top(), 18);
    EXPECT_EQ(red.bottom(), 61);
}

TEST(ComposeCapture, annotationsArePaintedInTheirOrderAtTheCapturesResolution) {
    const QImage picture = filled(200, 200, Qt::white).convertToFormat(QImage::Format_RGB32);
    EditorState s = openWith(std::nullopt);
    // The blue fill is committed before the red highlight, so painting in order puts red on top.
    s.document.commit(rectangle({10, 10, 40, 40}, ShapeKind::FilledRectangle, 2, kBlue));
    s.document.commit(highlight({10, 10, 40, 40}, kRed));
    // Stage of 100 x 100: scale 2.
    auto image = composeCapture(s, picture, {100, 100});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(200, 200));
    // Image pixel 60,60 is stage 30,30, inside both annotations, which scale 2 maps to 20..100.
    const QColor middle = at(*image, 60, 60);
    EXPECT_GT(middle.red(), middle.blue()) << "the later red highlight lies over the blue fill";
    EXPECT_TRUE(near(at(*image, 110, 110), Qt::white)) << "outside the 20..100 box";
}

TEST(ComposeCapture, failuresAreValuesWithTheirOwnTexts) {
    const QImage picture = noise(64, 48);
    struct Case {
        const char* what;
        EditorState state;
        QImage frame;
        Size stage;
        const char* error;
    };
    EditorState noCapture = openWith(Rect{1, 1, 10, 10});
    // No frame at all.
    noCapture.session.captureImage.reset();
    EditorState unreadable = openWith(Rect{1, 1, 10, 10});
    // A frame is present but empty, and the passed picture is empty too, so there is nothing
    // readable.
    unreadable.session.captureImage = CapturedFrame{};
    const Case cases[] = {
        {"no capture", noCapture, picture, {64, 48}, "No capture is ready"},
        {"no stage", openWith(Rect{1, 1, 10, 10}), picture, {0, 48}, "No capture is ready"},
        {"an unreadable picture", unreadable, QImage(), {64, 48}, "Could not load capture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto png = composeCapturePng(c.state, c.frame, c.stage);
        // The result must hold an error, not PNG bytes.
        ASSERT_FALSE(png);
        EXPECT_EQ(png.error(), c.error);
    }
}

}  // namespace
}  // namespace kb::views::capture
