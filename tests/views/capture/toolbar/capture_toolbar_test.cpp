/*
 * Drives a real CaptureFace against a FakeShell through mouse and key events and checks the
 * capture toolbar: where it sits beside the selection, its buttons, names and focus order, the
 * style list that follows the chosen tool, the palette menu, busy actions, and that presses on its
 * gaps never reach the picture. Before each test the fixture opens a capture over a generated
 * desktop image. Afterwards it cancels the capture and waits for the overlay to close and the
 * session to go idle.
 */
#include "views/capture/toolbar/capture_toolbar.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QTest>

#include "fake_shell.h"
#include "views/capture/capture_face.h"
#include "views/capture/export/capture_actions.h"
#include "views/capture/status_line.h"
#include "views/capture/toolbar/palette_menu.h"
#include "views/capture/toolbar/toolbar_button.h"

namespace kb::views {
namespace {

using namespace capture;

// Builds a checkered desktop: red alternates every 40 px across and blue every 30 px down, with
// green fixed, so the picture has edges everywhere.
QImage desktop(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y,
                           qRgb((x / 40) % 2 ? 0xe2 : 0x33, 0x88, (y / 30) % 2 ? 0xf0 : 0x40));
    return image;
}

class CaptureToolbarTest : public ::testing::Test {
  protected:
    // The order matters: the face loads, is shown and exposed, and must report native capture
    // available before fake.trigger starts a capture. The test begins only once the shell has seen
    // exactly one set_capture_overlay(true) and nothing is busy.
    void SetUp() override {
        fake.image = views::testing::pngDataUrl(desktop({1280, 720}));
        face = std::make_unique<CaptureFace>(std::make_unique<ShellClient>(fake.bridge, "capture"));
        face->controller().load();
        face->resize(1280, 720);
        face->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(face.get()));
        face->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return state().session.nativeCaptureAvailable; }));
        fake.trigger();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return fake.count("set_capture_overlay(true)") == 1 && !state().session.busy; }));
    }
    void TearDown() override {
        // Cancelling and waiting here lets every test end with the overlay closed and no action
        // running, whatever it left open.
        face->controller().cancelCapture();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !state().session.overlayActive; }));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !state().session.busy; }));
    }
    const EditorState& state() { return face->controller().state(); }
    CaptureToolbar& toolbar() { return face->toolbar(); }
    // A move at the midpoint and another at the end fall between press and release, so the face
    // sees motion while the button is held.
    void drag(QPoint from, QPoint to) {
        QTest::mousePress(face.get(), Qt::LeftButton, {}, from);
        QTest::mouseMove(face.get(), (from + to) / 2);
        QTest::mouseMove(face.get(), to);
        QTest::mouseRelease(face.get(), Qt::LeftButton, {}, to);
    }
    // An ASSERT in a void helper only returns from the helper; the calling test carries on.
    void selectArea(QRect area) {
        drag(area.topLeft(), area.topLeft() + QPoint(area.width(), area.height()));
        ASSERT_TRUE(toolbar().isVisible());
    }
    void press(QAbstractButton* button) {
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The style list shown depends on the tool, so the first visible combo box is the one in use;
    // null when none is shown.
    QComboBox* shownList() {
        for (auto* list : toolbar().findChildren<QComboBox*>())
            if (list->isVisible()) return list;
        return nullptr;
    }

    testing::FakeShell fake;
    std::unique_ptr<CaptureFace> face;
};

TEST_F(CaptureToolbarTest, aValidSelectionBringsTheToolbarBesideItWithEveryButtonNamed) {
    EXPECT_FALSE(toolbar().isVisible()) << "no toolbar before a selection";
    selectArea(QRect(100, 100, 400, 300));
    // The 400 by 300 selection ends at y 400, so the toolbar sits 10 px below it at y 410, aligned
    // with its left edge.
    EXPECT_EQ(toolbar().pos(), QPoint(100, 410));
    EXPECT_LE(toolbar().width(), 610);
    EXPECT_EQ(toolbar().height(), 36);

    std::vector<std::string> names, titles;
    for (QWidget* w : toolbar().focusTargets()) {
        // Only visible direct children count, which skips hidden style lists and anything nested
        // deeper.
        if (!w->isVisible() || w->parentWidget() != &toolbar()) continue;
        names.push_back(w->accessibleName().toStdString());
        titles.push_back(w->toolTip().toStdString());
        if (auto* button = qobject_cast<ToolbarButton*>(w)) {
            EXPECT_EQ(button->size(), QSize(28, 28)) << names.back();
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{
                         "Select area", "Rectangle", "Line / Arrow", "Pencil", "Text", "Blur",
                         "Number marker", "Highlight", "Callout", "Color palette", "Shape type",
                         "Undo", "Copy image", "Quick save", "Save as", "Clear", "Cancel"}));
    // Index 9 is the palette button, whose name is "Color palette" but whose tooltip is just
    // "Color".
    EXPECT_EQ(titles[9], "Color");
    EXPECT_TRUE(toolbar().toolButton(Tool::Rectangle)->isActive());

    // Moving the selection moves the toolbar with it.
    QTest::keyClick(face.get(), Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(toolbar().pos(), QPoint(110, 410));
    QTest::keyClick(face.get(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(toolbar().pos(), QPoint(110, 411));
}

TEST_F(CaptureToolbarTest, withASelectionAndNoAnnotationsUndoIsDisabledAndClearTakesTheSelection) {
    selectArea(QRect(100, 100, 400, 300));
    EXPECT_FALSE(toolbar().actionButton(EditorCommand::Undo)->isEnabled());
    ASSERT_TRUE(toolbar().actionButton(EditorCommand::Clear)->isEnabled());

    // With the Rectangle tool active from the start, dragging inside the selection adds one
    // annotation, which enables Undo.
    drag(QPoint(150, 150), QPoint(250, 250));
    ASSERT_EQ(state().document.annotations().size(), 1u);
    EXPECT_TRUE(toolbar().actionButton(EditorCommand::Undo)->isEnabled());
    press(toolbar().actionButton(EditorCommand::Undo));
    EXPECT_TRUE(state().document.empty());
    EXPECT_FALSE(toolbar().actionButton(EditorCommand::Undo)->isEnabled());

    // With no annotations, Clear drops the selection, so the toolbar hides while the overlay stays
    // open.
    press(toolbar().actionButton(EditorCommand::Clear));
    EXPECT_FALSE(state().selection);
    EXPECT_FALSE(toolbar().isVisible());
    EXPECT_TRUE(state().session.overlayActive) << "the capture stays open";
}

TEST_F(CaptureToolbarTest, toolButtonsChooseTheToolAndTheStyleListFollowsIt) {
    selectArea(QRect(100, 100, 400, 300));
    struct Case {
        Tool tool;
        const char* list;
    };
    // Callout shares the text size list, and Highlight shares the pencil's width list.
    const Case cases[] = {{Tool::Arrow, "Line style"},    {Tool::Pencil, "Line width"},
                          {Tool::Text, "Text size"},      {Tool::Marker, "Marker size"},
                          {Tool::Callout, "Text size"},   {Tool::Highlight, "Line width"},
                          {Tool::Rectangle, "Shape type"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        press(toolbar().toolButton(c.tool));
        EXPECT_EQ(state().tools.tool, c.tool);
        EXPECT_TRUE(toolbar().toolButton(c.tool)->isActive());
        QComboBox* list = shownList();
        ASSERT_TRUE(list);
        EXPECT_EQ(list->accessibleName(), c.list);
        EXPECT_EQ(list->toolTip(), c.list);
        EXPECT_LE(list->width(), 92);
    }
    press(toolbar().toolButton(Tool::Arrow));
    // Emitting activated picks an entry as a user choice would: index 2 of the arrow list is
    // DoubleArrow and index 3 of the marker list is 24.
    emit shownList()->activated(2);
    EXPECT_EQ(state().tools.style.lineStyle, LineStyle::DoubleArrow);
    press(toolbar().toolButton(Tool::Marker));
    emit shownList()->activated(3);
    EXPECT_EQ(state().tools.style.fontSize, 24);
    press(toolbar().toolButton(Tool::Text));
    EXPECT_EQ(shownList()->currentText(), "24px") << "text and markers share one size";
}

TEST_F(CaptureToolbarTest, thePaletteButtonOpensTheColourMenuAboveItAndAChoiceClosesIt) {
    selectArea(QRect(100, 100, 400, 300));
    press(toolbar().paletteButton());
    PaletteMenu* menu = toolbar().paletteMenu();
    ASSERT_TRUE(menu->isVisible());
    const QRect button = toolbar().paletteButton()->geometry().translated(toolbar().pos());
    // The menu's bottom row sits 8 px above the palette button, whose geometry is moved into the
    // face's coordinates by the toolbar's position.
    EXPECT_EQ(menu->geometry().bottom() + 1, button.top() - 8);
    std::vector<std::string> names;
    for (PaletteOption* option : menu->options())
        names.push_back(option->accessibleName().toStdString());
    EXPECT_EQ(names,
              (std::vector<std::string>{"Red", "Orange", "Yellow", "Green", "Blue", "White"}));
    EXPECT_EQ(menu->size(), QSize(108, 75));

    // Option 4 is Blue in the order checked above; choosing it sets the colour and closes the
    // menu.
    press(menu->options()[4]);
    EXPECT_EQ(state().tools.style.color, kBlue);
    EXPECT_FALSE(menu->isVisible());
}

TEST_F(CaptureToolbarTest, whileAnActionRunsItsSiblingsAreDisabledAndCancelStillCloses) {
    selectArea(QRect(100, 100, 400, 300));
    // Copy turns busy at once, which disables all three export actions but leaves Cancel usable.
    press(toolbar().actionButton(CaptureAction::Copy));
    ASSERT_TRUE(state().session.busy);
    for (CaptureAction a : {CaptureAction::Copy, CaptureAction::QuickSave, CaptureAction::SaveAs})
        EXPECT_FALSE(toolbar().actionButton(a)->isEnabled());
    ASSERT_TRUE(toolbar().actionButton(EditorCommand::Cancel)->isEnabled());
    press(toolbar().actionButton(EditorCommand::Cancel));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().session.overlayActive; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().session.busy; }));
    // Cancelling during the copy does not abort it: the fake clipboard still receives data.
    EXPECT_FALSE(fake.clipboard.empty()) << "the copy still completed";
}

TEST_F(CaptureToolbarTest, aPressOnTheToolbarsGapsNeverReachesThePicture) {
    struct Case {
        const char* where;
        QRect area;  // the toolbar inside the selection, then outside it
    };
    // The nearly full-screen selection leaves no room outside it, so the toolbar lies over the
    // picture; the smaller selection puts it outside.
    const Case cases[] = {{"inside", QRect(10, 20, 1200, 680)},
                          {"outside", QRect(100, 100, 400, 300)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        face->controller().clearEditor();
        selectArea(c.area);
        // Marker is chosen because a single click places one, so any click that leaks through
        // shows up as an annotation.
        press(toolbar().toolButton(Tool::Marker));
        const std::string statusBefore = state().status;
        // The gap between the tools and the palette, and the panel's padding.
        const int gapX = toolbar().toolButton(Tool::Callout)->geometry().right() + 3;
        for (QPoint at : {QPoint(gapX, toolbar().height() / 2), QPoint(gapX, 1)}) {
            QTest::mouseClick(&toolbar(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(&toolbar(), Qt::LeftButton, {}, at);
        }
        EXPECT_TRUE(state().document.empty()) << "no marker under the toolbar";
        EXPECT_FALSE(toolbar().actionButton(EditorCommand::Undo)->isEnabled());
        EXPECT_EQ(state().status, statusBefore);
        EXPECT_EQ(state().tools.tool, Tool::Marker);
    }
    // The colour menu's padding is no way through either.
    press(toolbar().paletteButton());
    // (1, 1) is inside the menu's padding, away from any option.
    QTest::mouseClick(toolbar().paletteMenu(), Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_TRUE(state().document.empty());
}

TEST_F(CaptureToolbarTest, theFocusStaysOnABusyButtonAndASecondSpaceClearsNothing) {
    selectArea(QRect(100, 100, 400, 300));
    drag(QPoint(150, 150), QPoint(250, 250));
    ASSERT_EQ(state().document.annotations().size(), 1u);
    ToolbarButton* copy = toolbar().actionButton(CaptureAction::Copy);
    copy->setFocus();
    // Space presses the focused Copy button, which starts a busy copy.
    QTest::keyClick(copy, Qt::Key_Space);
    ASSERT_TRUE(state().session.busy);
    QWidget* focus = QApplication::focusWidget();
    EXPECT_NE(focus, toolbar().actionButton(EditorCommand::Clear));
    // Had the focus moved on to Clear, this second Space would clear the selection and the
    // annotation.
    if (focus) QTest::keyClick(focus, Qt::Key_Space);
    EXPECT_TRUE(state().selection) << "the second Space cleared the selection";
    EXPECT_EQ(state().document.annotations().size(), 1u);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().session.busy; }));
    EXPECT_EQ(QApplication::focusWidget(), copy) << "the focus comes back to the button";
}

TEST_F(CaptureToolbarTest, altDownOpensAFocusedStyleListAndLeavesTheSelectionWhereItIs) {
    selectArea(QRect(100, 100, 400, 300));
    QComboBox* list = shownList();
    ASSERT_TRUE(list);
    list->setFocus();
    // Alt+Down opens the list's popup, while plain Down moves the selection, as the Tab test
    // checks.
    QTest::keyClick(list, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(state().selection->y, 100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->view()->isVisible(); }));
    // Escape is sent to the popup view, so it closes the list only.
    QTest::keyClick(list->view(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->view()->isVisible(); }));
    EXPECT_TRUE(state().session.overlayActive) << "Escape closed the list, not the capture";
}

TEST_F(CaptureToolbarTest, everyButtonIsReachableWithTabAndTheCaptureKeysStillWorkThere) {
    selectArea(QRect(100, 100, 400, 300));
    face->setFocus();
    std::vector<std::string> reached;
    // At most 40 Tabs: names are gathered while the focus is inside the toolbar, and the loop
    // stops at the first focus outside it after entering.
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        if (toolbar().isAncestorOf(focus))
            reached.push_back(focus->accessibleName().toStdString());
        else if (!reached.empty())
            break;
    }
    EXPECT_EQ(reached, (std::vector<std::string>{
                           "Select area", "Rectangle", "Line / Arrow", "Pencil", "Text", "Blur",
                           "Number marker", "Highlight", "Callout", "Color palette", "Shape type",
                           "Copy image", "Quick save", "Save as", "Clear", "Cancel"}))
        << "Undo is disabled without annotations and so skipped";

    ToolbarButton* pencil = toolbar().toolButton(Tool::Pencil);
    pencil->setFocus();
    QTest::keyClick(pencil, Qt::Key_Space);
    EXPECT_EQ(state().tools.tool, Tool::Pencil) << "Space presses the button";
    // Right on a focused button moves the selection by 1 px instead of moving the focus.
    QTest::keyClick(pencil, Qt::Key_Right);
    EXPECT_EQ(state().selection->x, 101) << "arrows move the selection, not the focus";

    press(toolbar().toolButton(Tool::Rectangle));
    QComboBox* list = shownList();
    list->setFocus();
    // Down on a focused list also moves the selection and leaves the list's value unchanged; C
    // still copies from there.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(state().selection->y, 101);
    EXPECT_EQ(state().tools.style.shapeKind, ShapeKind::Rectangle) << "the list kept its value";
    QTest::keyClick(list, Qt::Key_C);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().status == "Image copied"; }))
        << "C copies while a list has the focus";
}

TEST_F(CaptureToolbarTest, theStatusLineShowsTheOutcomeClearOfTheToolbar) {
    EXPECT_FALSE(face->statusLine().isVisible()) << "the hint guides until an area is selected";
    // A bottom at 700 leaves no room for 10 + 36 below it in the 720 px face, so the toolbar goes
    // above: 400 − 10 − 36 = 354.
    selectArea(QRect(100, 400, 400, 300));  // near the bottom: the toolbar goes above
    EXPECT_EQ(toolbar().pos(), QPoint(100, 354));
    QTest::keyClick(face.get(), Qt::Key_C);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().status == "Image copied"; }));
    const CaptureStatusLine& line = face->statusLine();
    EXPECT_TRUE(line.isVisible());
    EXPECT_EQ(line.text(), "Image copied");
    EXPECT_EQ(line.accessibleName(), "Image copied");
    EXPECT_FALSE(line.geometry().intersects(toolbar().geometry()));

    face->controller().clearEditor();
    // A bottom at 664 leaves exactly 10 + 36 = 46 px before 720, so the toolbar still fits below,
    // at 674.
    selectArea(QRect(100, 300, 400, 364));  // the toolbar lies along the bottom edge now
    EXPECT_EQ(toolbar().pos(), QPoint(100, 674));
    EXPECT_FALSE(line.geometry().intersects(toolbar().geometry()));
}

TEST_F(CaptureToolbarTest, theToolbarOverASelectionWithAnnotations) {
    selectArea(QRect(200, 120, 700, 420));
    // The first drag uses the starting Rectangle tool; then come an arrow drawn backwards, a
    // marker by click and a highlight, four annotations in all, with the palette left open for the
    // screenshot.
    drag(QPoint(240, 160), QPoint(420, 300));
    press(toolbar().toolButton(Tool::Arrow));
    drag(QPoint(700, 450), QPoint(520, 300));
    press(toolbar().toolButton(Tool::Marker));
    QTest::mouseClick(face.get(), Qt::LeftButton, {}, QPoint(800, 200));
    press(toolbar().toolButton(Tool::Highlight));
    drag(QPoint(450, 420), QPoint(650, 450));
    press(toolbar().paletteButton());
    ASSERT_EQ(state().document.annotations().size(), 4u);
    const QImage shot = face->grab().toImage();
    // The panel is dark and the active tool's glyph light.
    const QRect bar = toolbar().geometry();
    // Sampled 2 px inside the toolbar's left edge, at mid-height.
    const QColor panel = shot.pixelColor(bar.left() + 2, bar.center().y());
    EXPECT_LT(panel.lightness(), 80);
    // When KB_ARTIFACTS is set, it names the folder that receives the screenshot.
    if (qEnvironmentVariableIsSet("KB_ARTIFACTS"))
        shot.save(qEnvironmentVariable("KB_ARTIFACTS") + "/capture-toolbar.png");
}

}  // namespace
}  // namespace kb::views
