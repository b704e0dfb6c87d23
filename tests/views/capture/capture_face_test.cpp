/*
 * Drives the real capture face against a fake shell with mouse and key events, checking area
 * selection and its handles, drawing and editing annotations, the inline text editors, undo and
 * redo, the action keys and the upload button. SetUp shows an 800 x 560 face over a generated
 * desktop picture and triggers one capture, so every test starts with the overlay on. Tests read
 * results from the controller's EditorState and from the face's child widgets, found by accessible
 * name. TearDown cancels the capture unless a test has destroyed the face.
 */
#include "views/capture/capture_face.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoroTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <cmath>
#include <set>

#include "fake_shell.h"
#include "views/capture/annotation_layer.h"
#include "views/capture/export/capture_actions.h"
#include "views/capture/selection_handle.h"
#include "views/capture/toolbar/capture_toolbar.h"

namespace kb::views {
namespace {

using capture::AnnotationHandle;
using capture::SelectionHandle;
using capture::Tool;

// Something to annotate: bands of colour, lines of dark "text" and a photo-like gradient.
QImage desktopPicture(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0, QColor(0xe0, 0xf2, 0xfe));
    sky.setColorAt(1, QColor(0x1e, 0x3a, 0x8a));
    p.fillRect(image.rect(), sky);
    // The light panel leaves a 60 px band of gradient on every side.
    p.fillRect(QRect(60, 60, size.width() - 120, size.height() - 120), QColor(0xf8, 0xfa, 0xfc));
    p.setPen(QColor(0x33, 0x41, 0x55));
    QFont font;
    font.setPixelSize(13);
    p.setFont(font);
    // For a height of 560 this draws lines at y 90, 112 and so on up to 464: eighteen lines.
    for (int y = 90; y < size.height() - 80; y += 22)
        p.drawText(80, y, "The quick brown fox jumps over the lazy dog 0123456789 ----------");
    p.fillRect(QRect(500, 300, 120, 80), QColor(0x16, 0xa3, 0x4a));
    return image;
}

class CaptureFaceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Given to the fake shell before the face exists, so the capture it returns shows this
        // picture.
        fake.image = views::testing::pngDataUrl(desktopPicture({800, 560}));
        face = std::make_unique<CaptureFace>(std::make_unique<ShellClient>(fake.bridge, "capture"));
        face->controller().load();
        face->resize(800, 560);
        face->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(face.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return state().session.nativeCaptureAvailable; }));
        fake.trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return fake.count("set_capture_overlay(true)") == 1; }));
    }
    void TearDown() override {
        // The face can already be gone, since one test destroys it in the middle of a capture.
        if (!face) return;
        face->controller().cancelCapture();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !state().session.overlayActive; }));
    }
    const capture::EditorState& state() { return face->controller().state(); }
    // Returns nullptr when no handle has the name, which the callers assert on.
    SelectionHandle* handle(const char* accessibleName) {
        for (auto* h : face->findChildren<SelectionHandle*>()) {
            if (h->accessibleName() == accessibleName) return h;
        }
        return nullptr;
    }
    AnnotationHandle* annotationHandle(const char* accessibleName) {
        for (auto* h : face->findChildren<AnnotationHandle*>()) {
            // Visibility is part of the match, so a hidden handle counts as absent.
            if (h->accessibleName() == accessibleName && h->isVisible()) return h;
        }
        return nullptr;
    }
    // The first visible line edit is taken as the inline text editor; nullptr means none is open.
    QLineEdit* textField() {
        for (auto* field : face->findChildren<QLineEdit*>()) {
            if (field->isVisible()) return field;
        }
        return nullptr;
    }
    const std::vector<capture::Annotation>& annotations() { return state().document.annotations(); }
    void drag(QWidget* on, QPoint from, QPoint to) {
        QTest::mousePress(on, Qt::LeftButton, {}, from);
        // The stop at the midpoint gives the face one move event before the end point.
        QTest::mouseMove(on, (from + to) / 2);
        QTest::mouseMove(on, to);
        QTest::mouseRelease(on, Qt::LeftButton, {}, to);
    }
    void click(QPoint at) {
        QTest::mousePress(face.get(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(face.get(), Qt::LeftButton, {}, at);
    }
    // A valid selection, which leaves the red rectangle tool active.
    void selectArea(QRect area = QRect(50, 40, 700, 480)) {
        // Ending at the corner plus the size, one pixel past bottomRight, selects exactly the
        // given width and height.
        drag(face.get(), area.topLeft(), area.topLeft() + QPoint(area.width(), area.height()));
        ASSERT_EQ(state().tools.tool, Tool::Rectangle);
    }
    void type(Tool tool, QPoint at, const char* text) {
        face->controller().selectTool(tool);
        // The click opens the inline editor at that point, and Return commits what was typed.
        click(at);
        QLineEdit* field = textField();
        ASSERT_TRUE(field);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    testing::FakeShell fake;
    std::unique_ptr<CaptureFace> face;
};

TEST_F(CaptureFaceTest, aMouseDragSelectsTheAreaAndSwitchesToTheRedRectangleTool) {
    EXPECT_EQ(face->accessibleName(), "Kestrelbay capture selection overlay");
    EXPECT_EQ(face->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(face->cursor().hotSpot(), QPoint(16, 16));

    QTest::mousePress(face.get(), Qt::LeftButton, {}, QPoint(100, 80));
    QTest::mouseMove(face.get(), QPoint(180, 140));
    // The selection already exists while the button is still down.
    ASSERT_TRUE(state().selection);
    // From (100, 80) to the pointer at (180, 140) gives width 80 and height 60.
    EXPECT_EQ(*state().selection, (capture::Rect{100, 80, 80, 60}))
        << "the box follows the pointer";
    QTest::mouseRelease(face.get(), Qt::LeftButton, {}, QPoint(300, 180));

    ASSERT_TRUE(state().selection);
    // The release point, not the last move, sets the end: 300 - 100 = 200 wide and 180 - 80 = 100
    // high.
    EXPECT_EQ(*state().selection, (capture::Rect{100, 80, 200, 100}));
    EXPECT_EQ(state().tools.tool, capture::Tool::Rectangle);
    EXPECT_EQ(state().tools.style.color, capture::kRed);
    EXPECT_EQ(state().status, "Area selected. Add annotations, save, or upload");

    const std::vector<std::pair<const char*, Qt::CursorShape>> handles = {
        {"Resize nw", Qt::SizeFDiagCursor}, {"Resize n", Qt::SizeVerCursor},
        {"Resize ne", Qt::SizeBDiagCursor}, {"Resize e", Qt::SizeHorCursor},
        {"Resize se", Qt::SizeFDiagCursor}, {"Resize s", Qt::SizeVerCursor},
        {"Resize sw", Qt::SizeBDiagCursor}, {"Resize w", Qt::SizeHorCursor},
    };
    for (const auto& [name, shape] : handles) {
        SelectionHandle* h = handle(name);
        ASSERT_TRUE(h) << name;
        EXPECT_TRUE(h->isVisible()) << name;
        EXPECT_EQ(h->cursor().shape(), shape) << name;
    }
    const int half = SelectionHandle::kSide / 2;
    // Handles are kSide squares centred on their point, so the corner plus half the side is the
    // selection's top-left.
    EXPECT_EQ(handle("Resize nw")->geometry().topLeft() + QPoint(half, half), QPoint(100, 80))
        << "centred on its corner";

    if (qEnvironmentVariableIsSet("KB_ARTIFACTS"))
        face->grab().save(qEnvironmentVariable("KB_ARTIFACTS") + "/capture-face-offscreen.png");
}

TEST_F(CaptureFaceTest, draggingTheNwHandlePastTheOppositeCornerFlipsTheSelection) {
    QTest::mousePress(face.get(), Qt::LeftButton, {}, QPoint(100, 80));
    QTest::mouseRelease(face.get(), Qt::LeftButton, {}, QPoint(300, 180));
    SelectionHandle* nw = handle("Resize nw");
    ASSERT_TRUE(nw && nw->isVisible());
    const QPoint grip = nw->rect().center();
    QTest::mousePress(nw, Qt::LeftButton, {}, grip);
    // Pressing a handle switches to the Crop tool for the drag; the release switches back to
    // Rectangle.
    EXPECT_EQ(state().tools.tool, capture::Tool::Crop);
    const QPoint target(340, 220);
    // Events go to the handle widget, so the face point is mapped into the handle's own
    // coordinates.
    QTest::mouseMove(nw, nw->mapFrom(face.get(), target));
    QTest::mouseRelease(nw, Qt::LeftButton, {}, nw->mapFrom(face.get(), target));
    ASSERT_TRUE(state().selection);
    // The nw corner dragged to (340, 220) passes the fixed se corner at (300, 180), so the two
    // swap and the area is 40 x 40 from (300, 180).
    EXPECT_EQ(*state().selection, (capture::Rect{300, 180, 40, 40}));
    EXPECT_EQ(state().tools.tool, capture::Tool::Rectangle);
}

// Moves of the area repaint only the strips they change: what the window holds after a
// run of them must equal a full paint of the same state.
TEST_F(CaptureFaceTest, theScreenAfterResizingAndMovingTheAreaEqualsAFreshPaint) {
    selectArea(QRect(200, 150, 300, 200));
    drag(face.get(), QPoint(260, 200), QPoint(420, 300));  // a rectangle across the area
    ASSERT_EQ(annotations().size(), 1u);
    auto shown = [&] {
        // processEvents first, so pending partial repaints reach the window before it is grabbed.
        QApplication::processEvents();
        return face->screen()
            ->grabWindow(face->winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    // A full paint of the current state, rendered afresh from the widget.
    auto painted = [&] { return face->grab().toImage().convertToFormat(QImage::Format_RGB32); };

    capture::CaptureController& c = face->controller();
    // The controller is driven directly so the window can be compared after each single step.
    ASSERT_TRUE(c.pressSelectionHandle(capture::Handle::SE));
    // The corner grows, shrinks, crosses the top-left corner at (200, 150) and goes near the
    // face's far edge.
    const std::vector<capture::Point> steps = {{520, 370}, {480, 330}, {300, 200}, {150, 100},
                                               {700, 500}, {210, 160}, {505, 355}};
    for (const capture::Point& to : steps) {
        SCOPED_TRACE(::testing::Message() << "corner dragged to " << to.x << ", " << to.y);
        c.movePointer(to);
        EXPECT_EQ(shown(), painted());
    }
    c.releasePointer(steps.back());
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Up, Qt::Key_Up}) {
        SCOPED_TRACE(::testing::Message() << "nudged with key " << key);
        QTest::keyClick(face.get(), key);
        EXPECT_EQ(shown(), painted());
    }
}

TEST_F(CaptureFaceTest, escapeClosesTheCaptureAndEmptiesTheFace) {
    QTest::mousePress(face.get(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(face.get(), Qt::LeftButton, {}, QPoint(90, 90));
    QTest::keyClick(face.get(), Qt::Key_Escape);
    // The "Ready" status marks that the close has finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().status == "Ready"; }));
    EXPECT_FALSE(state().session.overlayActive);
    // The shell is asked exactly once to turn the overlay off.
    EXPECT_EQ(fake.count("set_capture_overlay(false)"), 1);
    for (auto* h : face->findChildren<SelectionHandle*>()) EXPECT_FALSE(h->isVisible());
}

TEST_F(CaptureFaceTest, arrowKeysNudgeTheSelectionAndShiftResizesIt) {
    QTest::mousePress(face.get(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(face.get(), Qt::LeftButton, {}, QPoint(90, 90));
    QTest::keyClick(face.get(), Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(face.get(), Qt::Key_Down);
    QTest::keyClick(face.get(), Qt::Key_Left, Qt::ShiftModifier);
    // From {10, 10, 80, 80}: Ctrl+Right moves x by 10 to 20, Down moves y by 1 to 11, and
    // Shift+Left takes 1 from the width, giving 79.
    EXPECT_EQ(*state().selection, (capture::Rect{20, 11, 79, 80}));
}

TEST_F(CaptureFaceTest, aDragInsideTheSelectionDrawsARectangleThatIsChosenWithItsHandles) {
    selectArea();
    drag(face.get(), {100, 100}, {220, 180});
    ASSERT_EQ(annotations().size(), 1u);
    // 220 - 100 = 120 wide and 180 - 100 = 80 high.
    EXPECT_EQ(*capture::rectOf(annotations()[0]), (capture::Rect{100, 100, 120, 80}));
    EXPECT_EQ(state().status, "Rectangle added");
    EXPECT_EQ(state().document.selectedId(), annotations()[0].id);
    AnnotationHandle* se = annotationHandle("Resize Rectangle se");
    ASSERT_TRUE(se);
    const int half = AnnotationHandle::kSide / 2;
    // The se handle is centred on the rectangle's bottom-right corner at (220, 180).
    EXPECT_EQ(se->geometry().topLeft() + QPoint(half, half), QPoint(220, 180));
    EXPECT_EQ(se->cursor().shape(), Qt::SizeFDiagCursor);
    QTest::mouseMove(face.get(), {150, 150});
    EXPECT_EQ(face->cursor().shape(), Qt::SizeAllCursor) << "annotations show the move cursor";
    QTest::mouseMove(face.get(), {400, 400});
    EXPECT_EQ(face->cursor().shape(), Qt::BitmapCursor);

    drag(face.get(), {300, 300}, {303, 340});
    // Too narrow to keep, so no second rectangle is added.
    EXPECT_EQ(annotations().size(), 1u) << "a 3 x 40 drag is dropped";
}

TEST_F(CaptureFaceTest, aPressOnAnAnnotationChoosesAndMovesItEvenWithTheTextTool) {
    selectArea();
    drag(face.get(), {100, 100}, {220, 180});
    face->controller().selectTool(Tool::Text);
    // With the Text tool, a press on an empty spot opens the editor and clears the chosen
    // annotation.
    click({600, 450});  // opens the editor and drops the choice
    ASSERT_TRUE(textField());
    QTest::keyClick(textField(), Qt::Key_Escape);
    ASSERT_FALSE(state().document.selectedId());
    EXPECT_FALSE(annotationHandle("Resize Rectangle se"));

    drag(face.get(), {150, 150}, {200, 120});
    EXPECT_FALSE(state().textEditor) << "the annotation took the press";
    // The drag moved the rectangle by (+50, -30), from (100, 100) to (150, 70).
    EXPECT_EQ(*capture::rectOf(annotations()[0]), (capture::Rect{150, 70, 120, 80}));
    EXPECT_EQ(state().document.selectedId(), annotations()[0].id);
    drag(face.get(), {200, 100}, {200, -200});
    // A 300 px move up is clamped where the rectangle's top meets the selection's top at y 40.
    EXPECT_EQ(capture::rectOf(annotations()[0])->y, 40) << "stopped at the selection's edge";
}

TEST_F(CaptureFaceTest, draggingAnAnnotationHandleAcrossTheOppositeEdgeFlipsTheRectangle) {
    selectArea();
    face->controller().selectTool(Tool::Blur);
    // Gives a blur area of {300, 200, 100, 60}.
    drag(face.get(), {300, 200}, {400, 260});
    AnnotationHandle* e = annotationHandle("Resize Blur area e");
    ASSERT_TRUE(e);
    // The handle follows the rect, so each position is taken as the handle is now.
    QTest::mousePress(e, Qt::LeftButton, {}, e->rect().center());
    QTest::mouseMove(e, e->mapFrom(face.get(), QPoint(330, 230)));
    // The e edge follows the pointer to x 330, leaving the area 30 wide.
    EXPECT_EQ(*capture::rectOf(annotations()[0]), (capture::Rect{300, 200, 30, 60}));
    QTest::mouseMove(e, e->mapFrom(face.get(), QPoint(250, 230)));
    QTest::mouseRelease(e, Qt::LeftButton, {}, e->mapFrom(face.get(), QPoint(250, 230)));
    // Taken past the left edge at 300, the e edge ends at 250, so the area now runs from 250 to
    // 300.
    EXPECT_EQ(*capture::rectOf(annotations()[0]), (capture::Rect{250, 200, 50, 60}));
    const int half = AnnotationHandle::kSide / 2;
    EXPECT_EQ(e->geometry().topLeft() + QPoint(half, half), QPoint(300, 230))
        << "e now sits on the right edge, which was the left";
}

TEST_F(CaptureFaceTest, aCalloutIsTypedInPlaceAndEnterCommitsIt) {
    selectArea();
    face->controller().selectTool(Tool::Callout);
    click({200, 300});
    QLineEdit* field = textField();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->accessibleName(), "Type callout annotation");
    EXPECT_EQ(field->placeholderText(), "Callout...");
    // 260 wide, 1.2 lines of 14 px with 7 px inner spacing and a 2 px border.
    EXPECT_EQ(field->geometry(), QRect(200, 282, 260, 36)) << "left on the click, middle on it";
    EXPECT_EQ(state().status, "Type callout note");
    QTest::keyClicks(field, "  Check this ");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(annotations().size(), 1u);
    EXPECT_EQ(std::get<capture::CalloutNote>(annotations()[0].body),
              (capture::CalloutNote{{200, 300}, "Check this", 14}));
    EXPECT_EQ(state().status, "Callout added");
    EXPECT_FALSE(textField()) << "the field closes";
    EXPECT_TRUE(state().session.overlayActive);
}

TEST_F(CaptureFaceTest, escapeInsideTheTextEditorCancelsTheTextButNotTheCapture) {
    selectArea();
    face->controller().selectTool(Tool::Text);
    click({200, 300});
    QLineEdit* field = textField();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->accessibleName(), "Type text annotation");
    QTest::keyClicks(field, "Draft");
    QTest::keyClick(field, Qt::Key_Escape);
    // A short wait lets any deferred close of the capture show up before the checks.
    QTest::qWait(150);
    EXPECT_TRUE(state().session.overlayActive);
    EXPECT_EQ(fake.count("set_capture_overlay(false)"), 0);
    EXPECT_EQ(state().status, "Text cancelled");
    EXPECT_TRUE(annotations().empty());
    EXPECT_FALSE(textField());

    // Arrow keys while typing move the selection, not the caret.
    click({200, 300});
    QTest::keyClick(textField(), Qt::Key_Right);
    // The selection began at x 50, so one Right moves it to 51.
    EXPECT_EQ(state().selection->x, 51);
    // A press on the stage while typing commits and does nothing else.
    QTest::keyClicks(textField(), "Kept");
    click({400, 400});
    ASSERT_EQ(annotations().size(), 1u);
    EXPECT_EQ(std::get<capture::TextNote>(annotations()[0].body).text, "Kept");
    EXPECT_FALSE(state().textEditor) << "no second editor opened";
    // A further wait catches any later second commit.
    QTest::qWait(20);
    EXPECT_EQ(annotations().size(), 1u);
}

TEST_F(CaptureFaceTest, undoRemovesTheLastAnnotationAndCtrlYBringsItBack) {
    selectArea();
    face->controller().selectTool(Tool::Marker);
    click({100, 100});
    // Each click with the Marker tool adds a numbered marker.
    click({150, 100});
    ASSERT_EQ(annotations().size(), 2u);
    const capture::Annotation second = annotations()[1];
    QTest::keyClick(face.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(annotations().size(), 1u);
    EXPECT_EQ(state().status, "Last annotation removed");
    QTest::keyClick(face.get(), Qt::Key_Y, Qt::ControlModifier);
    ASSERT_EQ(annotations().size(), 2u);
    // Redo brings back an annotation equal to the one removed.
    EXPECT_EQ(annotations()[1], second);
    QTest::keyClick(face.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(annotations().size(), 1u) << "Shift+Ctrl+Z undoes too";
    click({200, 100});
    // Markers 1 and 2 were placed and 2 was undone, yet the new marker gets 3.
    EXPECT_EQ(std::get<capture::NumberMarker>(annotations().back().body).number, 3)
        << "numbers are not given back";
    QTest::keyClick(face.get(), Qt::Key_Y, Qt::ControlModifier);
    // Redo does nothing after a new annotation, so the count stays at two.
    EXPECT_EQ(annotations().size(), 2u) << "a new marker emptied the redo list";
}

TEST_F(CaptureFaceTest, everyAnnotationTypeOnTheFace) {
    selectArea(QRect(40, 30, 720, 500));
    auto drawWith = [&](Tool tool, QPoint from, QPoint to) {
        face->controller().selectTool(tool);
        drag(face.get(), from, to);
    };
    // Settings changed through edit apply to shapes drawn after them.
    face->controller().edit([](capture::EditorController& e) { e.setStrokeWidth(4); });
    drawWith(Tool::Rectangle, {70, 60}, {230, 150});
    face->controller().edit(
        [](capture::EditorController& e) { e.setShapeKind(capture::ShapeKind::FilledEllipse); });
    drawWith(Tool::Rectangle, {260, 60}, {460, 160});
    face->controller().edit(
        [](capture::EditorController& e) { e.setLineStyle(capture::LineStyle::DoubleArrow); });
    drawWith(Tool::Arrow, {500, 80}, {700, 160});
    face->controller().selectTool(Tool::Pencil);
    QTest::mousePress(face.get(), Qt::LeftButton, {}, {80, 200});
    for (int i = 1; i <= 40; ++i)
        QTest::mouseMove(face.get(), QPoint(80 + i * 4, 200 + int(25 * std::sin(i / 4.0))));
    QTest::mouseRelease(face.get(), Qt::LeftButton, {}, {240, 200});
    drawWith(Tool::Blur, {280, 190}, {460, 250});
    drawWith(Tool::Highlight, {500, 190}, {720, 215});
    type(Tool::Text, {80, 300}, "Text on the picture");
    type(Tool::Callout, {330, 300}, "A callout note");
    face->controller().selectTool(Tool::Marker);
    for (int i = 0; i < 3; ++i) click({600 + 40 * i, 300});
    face->controller().edit([](capture::EditorController& e) { e.setFontSize(32); });
    click({720, 360});
    face->controller().edit(
        [](capture::EditorController& e) { e.setLineStyle(capture::LineStyle::DashedArrow); });
    drawWith(Tool::Arrow, {80, 420}, {300, 380});
    face->controller().selectTool(Tool::Rectangle);
    click({150, 100});  // choose the first rectangle: dashed outline and handles
    // Thirteen annotations: two from the Rectangle tool, two arrows, four markers and one each of
    // pencil, blur, highlight, text and callout.
    ASSERT_EQ(annotations().size(), 13u);
    std::set<capture::AnnotationType> types;
    for (const auto& a : annotations()) types.insert(a.type());
    EXPECT_EQ(types.size(), 8u);

    QApplication::processEvents();
    const QImage shot = face->grab().toImage();
    // Spot checks of the look: the highlight multiplies, the blur is tinted red.
    const QColor highlighted = shot.pixelColor(600, 202);
    EXPECT_LT(highlighted.blue(), highlighted.red() - 40) << "yellow multiplied in";
    // (370, 220) lies inside the blur drawn from (280, 190) to (460, 250).
    const QColor blurred = shot.pixelColor(370, 220);
    EXPECT_GT(blurred.red(), blurred.blue());
    if (qEnvironmentVariableIsSet("KB_ARTIFACTS"))
        shot.save(qEnvironmentVariable("KB_ARTIFACTS") + "/capture-annotations.png");

    // The two inline editors while typing.
    face->controller().selectTool(Tool::Text);
    click({420, 400});
    ASSERT_TRUE(textField());
    QTest::keyClicks(textField(), "Typing here");
    face->controller().selectTool(Tool::Callout);
    click({420, 460});  // commits the text; the next press opens the callout editor
    click({420, 460});
    ASSERT_TRUE(textField());
    // The typed text was committed by the first press, adding the fourteenth annotation.
    EXPECT_EQ(annotations().size(), 14u);
    QApplication::processEvents();
    EXPECT_TRUE(textField()) << "the first press's commit does not close the new field";
    // Runs only when artifacts are asked for, to save pictures of the editors while typing.
    if (qEnvironmentVariableIsSet("KB_ARTIFACTS")) {
        face->grab().save(qEnvironmentVariable("KB_ARTIFACTS") + "/capture-text-editor.png");
        face->controller().commitText();
        QTest::keyClick(face.get(), Qt::Key_Z, Qt::ControlModifier);
        face->controller().selectTool(Tool::Text);
        click({420, 460});
        QTest::keyClicks(textField(), "Still typing");
        QApplication::processEvents();
        face->grab().save(qEnvironmentVariable("KB_ARTIFACTS") + "/capture-text-editor-typing.png");
    }
}

// Whether the face took the key (a key it leaves goes on to the parent).
bool accepts(QWidget* face, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    // The event is sent directly, so its accepted flag afterwards tells whether the face handled
    // the key or left it.
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(face, &event);
    return event.isAccepted();
}

// Runs nothing but notes what it was asked for; offers only what it is told to.
class RecordingRunner : public capture::ActionRunner {
  public:
    // Offers only the actions put in offered, and records each run instead of performing it.
    bool offers(capture::CaptureAction action) const override { return offered.contains(action); }
    void run(capture::CaptureAction action) override { ran.push_back(action); }
    std::set<capture::CaptureAction> offered;
    std::vector<capture::CaptureAction> ran;
};

TEST_F(CaptureFaceTest, actionKeysPassThroughUnlessTheirActionIsOfferedAndThenActOnce) {
    using capture::CaptureAction;
    QTest::mousePress(face.get(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(face.get(), Qt::LeftButton, {}, QPoint(90, 90));
    ASSERT_TRUE(state().selection);
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        CaptureAction action;
    };
    const Case cases[] = {
        {"c", Qt::Key_C, {}, CaptureAction::Copy},
        {"s", Qt::Key_S, {}, CaptureAction::QuickSave},
        {"shift+s", Qt::Key_S, Qt::ShiftModifier, CaptureAction::SaveAs},
        {"u", Qt::Key_U, {}, CaptureAction::Upload},
    };
    RecordingRunner runner;
    face->controller().setActionRunner(&runner);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Before any action is offered, every one of these keys is left for the parent.
        EXPECT_FALSE(accepts(face.get(), c.key, c.modifiers));
    }
    for (const Case& c : cases) runner.offered.insert(c.action);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runner.ran.clear();
        EXPECT_TRUE(accepts(face.get(), c.key, c.modifiers));
        // One press runs its action exactly once.
        EXPECT_EQ(runner.ran, std::vector<CaptureAction>{c.action});
    }
    // The runner is a local, so it is taken off the controller before it is destroyed.
    face->controller().setActionRunner(nullptr);
}

TEST_F(CaptureFaceTest, withoutAnUploaderTheUploadKeyPassesAndNoUploadButtonShows) {
    selectArea();
    EXPECT_FALSE(accepts(face.get(), Qt::Key_U));
    // With no uploader set, the toolbar has no Upload action button.
    EXPECT_FALSE(face->toolbar().actionButton(capture::CaptureAction::Upload));
    auto* button = face->findChild<QAbstractButton*>("uploadButton");
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isVisible());
}

TEST_F(CaptureFaceTest, theUploadButtonNamesAMissingTokenAndItsRingTurnsWhileUploading) {
    bool tokenSaved = false;
    bool release = false;
    capture::CaptureUploader uploader;
    // Reads the flag on each call, so the test can save the token later by changing it.
    uploader.tokenSaved = [&]() -> QCoro::Task<bool> { co_return tokenSaved; };
    uploader.upload = [&](cloud::UploadForm, cloud::CloudClient::Completion) -> QCoro::Task<bool> {
        while (!release) co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        co_return false;
    };
    face->actions().setUploader(std::move(uploader));
    auto* button = face->findChild<QAbstractButton*>("uploadButton");
    ASSERT_TRUE(button);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return button->toolTip() == "Add API token in Connection settings first"; }));
    EXPECT_EQ(button->accessibleName(), "Upload");
    EXPECT_TRUE(button->icon().isNull());

    tokenSaved = true;
    selectArea();
    QTest::keyClick(face.get(), Qt::Key_U);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !button->icon().isNull(); })) << "a ring shows";
    const QImage first = button->icon().pixmap(16, 16).toImage();
    // A later frame of the ring differs from the first.
    EXPECT_TRUE(QTest::qWaitFor([&] { return button->icon().pixmap(16, 16).toImage() != first; }))
        << "the ring turns";
    release = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return button->icon().isNull(); })) << "and goes at the end";
}

TEST_F(CaptureFaceTest, aFaceClosedWhileItsCaptureWaitsOnTheShellEndsCleanly) {
    face->controller().cancelCapture();
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().status == "Ready"; }));
    // The face is destroyed while the shell is handling the capture request.
    fake.during("capture_display", [&] { face.reset(); });
    fake.trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !face; }));
    // The capture's answer still arrives, to a sequence whose face is gone.
    QTest::qWait(50);
    // Two capture requests: one from SetUp's trigger and one from this test's.
    EXPECT_EQ(fake.count("capture_display"), 2);
}

}  // namespace
}  // namespace kb::views
