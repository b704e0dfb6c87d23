// The loupe, the colour under the pointer, Copy text and pins, on the real face against
// the fake shell.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QTest>

#include "fake_shell.h"
#include "views/capture/capture_face.h"
#include "views/capture/magnifier.h"
#include "views/capture/ocr/text_recognizer.h"
#include "views/capture/pin/pin_window.h"
#include "views/capture/toolbar/capture_toolbar.h"
#include "views/capture/toolbar/toolbar_button.h"
#include "views/common/local_store.h"
#include "views/common/store_keys.h"

namespace kb::views {
namespace {

using capture::CaptureAction;

// Every pixel differs from its neighbours, so a shifted loupe or pin shows.
QRgb patternAt(int x, int y) {
    // Each channel is its own mix of x and y modulo 256, so a step in either direction changes
    // every channel: (0, 0) gives (0, 0, 0), (1, 0) gives (7, 3, 5) and (0, 1) gives (1, 11, 13).
    return qRgb((x * 7 + y) % 256, (y * 11 + x * 3) % 256, (x * 5 + y * 13) % 256);
}

// The pattern with two lines of dark text on a white panel at (40, 40).
QImage picture() {
    // The picture is the same 800 x 560 as the face in SetUp, so face pixel (x, y) is image pixel
    // (x, y).
    QImage image(800, 560, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, patternAt(x, y));
    QPainter p(&image);
    p.fillRect(QRect(40, 40, 520, 80), Qt::white);
    // A flat light panel with no text, which the no-text case selects as its area.
    p.fillRect(QRect(40, 400, 300, 100), QColor(0xf6, 0xf8, 0xfa));
    QFont font("DejaVu Sans");
    font.setPixelSize(14);
    p.setFont(font);
    p.setPen(QColor(0x1f, 0x23, 0x28));
    // Baselines at y 70 and 98 keep both lines inside the white panel from y 40 to 120, the exact
    // area the Copy text test selects.
    p.drawText(QPointF(52, 70), "Meeting moved to Thursday 10:30, room B-214.");
    p.drawText(QPointF(52, 98), "Bring the signed form and 3 copies.");
    return image;
}

class CaptureExtrasTest : public ::testing::Test {
  protected:
    void SetUp() override {
        image = picture();
        // The fake shell is given the picture before the face exists, so the capture it returns is
        // this image.
        fake.image = views::testing::pngDataUrl(image);
        face = std::make_unique<CaptureFace>(std::make_unique<ShellClient>(fake.bridge, "capture"),
                                             nullptr, store.get());
        // Tesseract's reader linked in, as the program has it from its text module.
        face->actions().setTextReaderOpener(
            [](std::string&) { return std::make_unique<capture::ocr::TextRecognizer>(); });
        // Runs after the reader opener is replaced, so every Copy text in these tests goes through
        // the opener set here or in the test itself.
        face->controller().load();
        face->resize(800, 560);
        face->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(face.get()));
        // Waits for native capture to be reported available before open() triggers a capture.
        ASSERT_TRUE(QTest::qWaitFor([&] { return state().session.nativeCaptureAvailable; }));
        open();
    }
    void TearDown() override {
        // Waits for busy to clear as well as the overlay, so a reading still in progress does not
        // outlive the fixture.
        face->controller().cancelCapture();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !state().session.overlayActive && !state().session.busy; }));
    }
    void open() {
        // Clearing the recorded calls makes the count of one overlay-on call refer to this opening
        // alone; the pins test calls open() more than once.
        fake.calls.clear();
        fake.trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return fake.count("set_capture_overlay(true)") == 1; }));
        // The overlay can be on while the capture is still loading, so the helper also waits until
        // the session is no longer busy.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !state().session.busy; }));
    }
    const capture::EditorState& state() { return face->controller().state(); }
    void select(QRect area) {
        QTest::mousePress(face.get(), Qt::LeftButton, {}, area.topLeft());
        QTest::mouseMove(face.get(), area.center());
        // QRect::bottomRight lies one pixel inside the area, so the pointer ends one pixel beyond
        // it: for QRect(40, 40, 520, 80) bottomRight is (559, 119), the release is at (560, 120)
        // and the area chosen is 520 x 80.
        QTest::mouseMove(face.get(), area.bottomRight() + QPoint(1, 1));
        QTest::mouseRelease(face.get(), Qt::LeftButton, {}, area.bottomRight() + QPoint(1, 1));
        // Only a valid area switches the tool to Rectangle, so the tool is the sign that the
        // selection took.
        ASSERT_EQ(state().tools.tool, capture::Tool::Rectangle) << "no valid area";
    }
    void key(int key) { QTest::keyClick(face.get(), Qt::Key(key)); }
    bool settled() {
        // A 10 s limit, longer than qWaitFor's default, leaves time for text recognition to
        // finish.
        return QTest::qWaitFor([&] { return !state().session.busy; }, 10000);
    }
    capture::Magnifier& loupe() { return face->magnifier(); }
    // The loupe's cell for the captured pixel (dx, dy) away from its centre.
    QRgb loupeCell(const QImage& shot, int dx, int dy) {
        // Cells are kLoupeZoom pixels wide starting at the zoom area's corner; the sample dx from
        // the centre is cell dx + half, and step / 2 reads the middle of that cell, away from its
        // edges.
        const QRect zoom = loupe().zoomArea();
        const int half = capture::kLoupeSamples / 2;
        const int step = capture::kLoupeZoom;
        return shot.pixel(zoom.x() + (dx + half) * step + step / 2,
                          zoom.y() + (dy + half) * step + step / 2);
    }

    testing::FakeShell fake;
    std::unique_ptr<LocalStore> store = LocalStore::inMemory();
    QImage image;
    // Declared last so it is destroyed first, before the store and fake shell it was given.
    std::unique_ptr<CaptureFace> face;
};

TEST_F(CaptureExtrasTest, theLoupeShowsTheCapturesOwnPixelsAroundThePointer) {
    EXPECT_FALSE(loupe().isVisible()) << "not before the pointer moves over the face";
    // One point in the middle and two near opposite corners, where some samples fall off the image
    // and the loupe cannot sit on its usual side.
    for (const QPoint at : {QPoint(300, 200), QPoint(20, 12), QPoint(795, 555)}) {
        SCOPED_TRACE(std::to_string(at.x()) + "," + std::to_string(at.y()));
        QTest::mouseMove(face.get(), at);
        ASSERT_TRUE(QTest::qWaitFor([&] { return loupe().isVisible(); }));
        ASSERT_EQ(loupe().centre(), (capture::PixelPoint{at.x(), at.y()}));
        const QImage shot = loupe().grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int half = capture::kLoupeSamples / 2;
        int compared = 0;
        for (int dy = -half; dy <= half; ++dy) {
            for (int dx = -half; dx <= half; ++dx) {
                const QPoint p = at + QPoint(dx, dy);
                // Near the corners, samples off the captured image have no pixel to compare and
                // are skipped.
                if (!image.rect().contains(p)) continue;
                if (dx == 0 && (dy == 0 || dy == -1 || dy == 1)) continue;  // the centre's frame
                // Together with the line above this leaves out five cells: the centre and its four
                // direct neighbours.
                if (dy == 0 && (dx == -1 || dx == 1)) continue;
                ASSERT_EQ(loupeCell(shot, dx, dy), image.pixel(p)) << dx << "," << dy;
                ++compared;
            }
        }
        EXPECT_GT(compared, 50);
        // Beside the pointer, on the side where it fits.
        const QRect box = loupe().geometry();
        EXPECT_FALSE(box.contains(at));
        EXPECT_TRUE(face->rect().contains(box));
        // The loupe goes right of the pointer exactly when a 20 px gap plus its width fits inside
        // the face, and left otherwise; at (795, 555) neither right nor below fits, so it sits
        // left of and above the pointer.
        EXPECT_EQ(box.left() > at.x(), at.x() + 20 + box.width() <= face->width());
        EXPECT_EQ(box.top() > at.y(), at.y() + 20 + box.height() <= face->height());
    }
    QTest::mouseMove(face.get(), QPoint(300, 200));
    // Back to the middle so the saved picture shows the loupe in its usual place.
    ASSERT_TRUE(QTest::qWaitFor([&] { return loupe().centre() == capture::PixelPoint{300, 200}; }));
    if (qEnvironmentVariableIsSet("KB_ARTIFACTS"))
        face->grab().save(qEnvironmentVariable("KB_ARTIFACTS") + "/capture-loupe.png");
}

TEST_F(CaptureExtrasTest, theLoupeFollowsTheDragOfTheAreaAndGoesOnceItIsChosen) {
    QTest::mousePress(face.get(), Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(face.get(), QPoint(200, 180));
    ASSERT_TRUE(QTest::qWaitFor([&] { return loupe().isVisible(); }));
    EXPECT_EQ(loupe().centre(), (capture::PixelPoint{200, 180}));
    QTest::mouseRelease(face.get(), Qt::LeftButton, {}, QPoint(200, 180));
    // Once the area is chosen on release, the loupe hides.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !loupe().isVisible(); }));
}

TEST_F(CaptureExtrasTest, iCopiesTheColourUnderThePointerAsHex) {
    QTest::mouseMove(face.get(), QPoint(321, 123));
    key(Qt::Key_I);
    // QColor::name gives the colour as lower-case "#rrggbb", the form the status and clipboard
    // must hold.
    const QColor expected(image.pixel(321, 123));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return state().status == "Copied " + expected.name().toStdString();
    })) << state().status;
    ASSERT_EQ(fake.copiedTexts.size(), 1u);
    EXPECT_EQ(fake.copiedTexts.back(), expected.name().toStdString());
}

TEST_F(CaptureExtrasTest, copyTextPutsTheAreasTextOnTheClipboardAndCountsItsLines) {
    select(QRect(40, 40, 520, 80));
    key(Qt::Key_T);
    // Checked right after the key with no wait, so the reading runs in the background and the
    // session is busy at once.
    EXPECT_EQ(state().session.busyAction, CaptureAction::CopyText) << "busy while reading";
    EXPECT_FALSE(face->toolbar().actionButton(CaptureAction::Copy)->isEnabled());
    ASSERT_TRUE(settled());
    ASSERT_EQ(fake.copiedTexts.size(), 1u) << state().status;
    // The engine may keep the gap between the lines as an empty line.
    QString copied = QString::fromStdString(fake.copiedTexts[0]);
    // Collapsing doubled newlines makes the check independent of whether the engine keeps a blank
    // line between the two.
    copied.replace(QStringLiteral("\n\n"), QStringLiteral("\n"));
    EXPECT_EQ(copied.toStdString(),
              "Meeting moved to Thursday 10:30, room B-214.\nBring the signed form and 3 copies.");
    EXPECT_EQ(state().status, "Copied 2 lines of text");
    EXPECT_TRUE(state().session.overlayActive) << "the capture stays open";
}

TEST_F(CaptureExtrasTest, copyTextSaysSoWhenThereIsNoTextOrNoLanguageData) {
    select(QRect(40, 400, 300, 100));
    face->toolbar().actionButton(CaptureAction::CopyText)->click();
    ASSERT_TRUE(settled());
    EXPECT_EQ(state().status, "No text found in the selection");
    EXPECT_TRUE(fake.copiedTexts.empty());

    // Changed between two runs, so the language setting is read each time Copy text runs, not
    // once.
    ASSERT_TRUE(store->set(keys::kTextLanguages, "eng+xqz").ok());
    key(Qt::Key_T);
    ASSERT_TRUE(settled());
    EXPECT_EQ(state().status,
              "No text recognition data for xqz: install the Debian package tesseract-ocr-xqz");
    EXPECT_TRUE(fake.copiedTexts.empty());
}

TEST_F(CaptureExtrasTest, copyTextWithoutTheTextModuleSaysItIsNotInstalled) {
    // The opener reports a reason and returns no reader; the status that follows is a fixed
    // message, not the reason string.
    face->actions().setTextReaderOpener([](std::string& whyNot) {
        whyNot = "kestrelbay-text.so is not installed";
        return std::unique_ptr<capture::ocr::TextReader>();
    });
    select(QRect(40, 40, 520, 80));
    key(Qt::Key_T);
    ASSERT_TRUE(settled());
    EXPECT_EQ(state().status, "Text recognition is not installed with this copy of Kestrelbay");
    EXPECT_TRUE(fake.copiedTexts.empty());
    EXPECT_TRUE(state().session.overlayActive);
}

TEST_F(CaptureExtrasTest, escapeStopsTheReadingAndKeepsTheCaptureASecondOneClosesIt) {
    // The whole face gives the reader enough to do that it is still running when Escape arrives.
    select(QRect(0, 0, 799, 559));
    key(Qt::Key_T);
    ASSERT_EQ(state().session.busyAction, CaptureAction::CopyText);
    // The first Escape stops only the reading.
    key(Qt::Key_Escape);
    ASSERT_TRUE(settled());
    EXPECT_EQ(state().status, "Text recognition cancelled");
    EXPECT_TRUE(fake.copiedTexts.empty());
    EXPECT_TRUE(state().session.overlayActive);
    key(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !state().session.overlayActive; }));
}

TEST_F(CaptureExtrasTest, pinsFloatTheExportedAreaAtItsPlaceAndSizeAndOutliveTheCapture) {
    select(QRect(100, 150, 240, 120));
    key(Qt::Key_P);
    ASSERT_TRUE(QTest::qWaitFor([&] { return face->pins().pins().size() == 1; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !state().session.overlayActive; }))
        << "the capture ends";
    capture::PinWindow* pin = face->pins().pins()[0];
    // At 100 % the pin is the size of the chosen area, and its position is that area's corner in
    // screen coordinates.
    EXPECT_EQ(pin->size(), QSize(240, 120));
    EXPECT_EQ(pin->pos(), face->mapToGlobal(QPoint(100, 150)));
    EXPECT_TRUE(pin->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(pin->windowFlags().testFlag(Qt::FramelessWindowHint));
    const QImage shown = pin->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, image.copy(100, 150, 240, 120));

    // Zooming changes the size; 100 % gives the very pixels back.
    pin->setZoom(1.5);
    // 240 x 120 at 1.5 is 360 x 180.
    EXPECT_EQ(pin->size(), QSize(360, 180));
    pin->setZoom(1.0);
    EXPECT_EQ(pin->grab().toImage().convertToFormat(QImage::Format_RGB32),
              image.copy(100, 150, 240, 120));

    // Pinning ended the capture, so a new one has to be opened before a second area can be
    // selected.
    open();
    select(QRect(400, 300, 100, 80));
    key(Qt::Key_P);
    ASSERT_TRUE(QTest::qWaitFor([&] { return face->pins().pins().size() == 2; }));

    // Ctrl+C copies a pin's picture; Escape closes it and leaves the other.
    QTest::keyClick(pin, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fake.clipboard.empty(); }));
    QTest::keyClick(pin, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return face->pins().pins().size() == 1; }));
    capture::PinWindow* other = face->pins().pins()[0];
    // A double-click closes a pin as well, leaving none.
    QTest::mouseDClick(other, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(QTest::qWaitFor([&] { return face->pins().pins().empty(); }));
    open();  // the tear-down closes a capture
}

}  // namespace
}  // namespace kb::views
