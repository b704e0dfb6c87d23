#include "views/capture/capture_face.h"

#include <gtest/gtest.h>

#include <QTest>

#include "fake_shell.h"
#include "views/capture/selection_handle.h"

namespace kb::views {
namespace {

using capture::SelectionHandle;

class CaptureFaceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        face = std::make_unique<CaptureFace>(std::make_unique<ShellClient>(fake.bridge, "capture"));
        face->resize(640, 480);
        face->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(face.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return state().session.nativeCaptureAvailable; }));
        fake.trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return fake.count("set_capture_overlay(true)") == 1; }));
    }
    void TearDown() override {
        if (!face) return;
        face->controller().cancelCapture();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !state().session.overlayActive; }));
    }
    const capture::EditorState& state() { return face->controller().state(); }
    SelectionHandle* handle(const char* accessibleName) {
        for (auto* h : face->findChildren<SelectionHandle*>()) {
            if (h->accessibleName() == accessibleName) return h;
        }
        return nullptr;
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
    ASSERT_TRUE(state().selection);
    EXPECT_EQ(*state().selection, (capture::Rect{100, 80, 80, 60}))
        << "the box follows the pointer";
    QTest::mouseRelease(face.get(), Qt::LeftButton, {}, QPoint(300, 180));

    ASSERT_TRUE(state().selection);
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
    EXPECT_EQ(state().tools.tool, capture::Tool::Crop);
    const QPoint target(340, 220);
    QTest::mouseMove(nw, nw->mapFrom(face.get(), target));
    QTest::mouseRelease(nw, Qt::LeftButton, {}, nw->mapFrom(face.get(), target));
    ASSERT_TRUE(state().selection);
    EXPECT_EQ(*state().selection, (capture::Rect{300, 180, 40, 40}));
    EXPECT_EQ(state().tools.tool, capture::Tool::Rectangle);
}

TEST_F(CaptureFaceTest, escapeClosesTheCaptureAndEmptiesTheFace) {
    QTest::mousePress(face.get(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(face.get(), Qt::LeftButton, {}, QPoint(90, 90));
    QTest::keyClick(face.get(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().status == "Ready"; }));
    EXPECT_FALSE(state().session.overlayActive);
    EXPECT_EQ(fake.count("set_capture_overlay(false)"), 1);
    for (auto* h : face->findChildren<SelectionHandle*>()) EXPECT_FALSE(h->isVisible());
}

TEST_F(CaptureFaceTest, arrowKeysNudgeTheSelectionAndShiftResizesIt) {
    QTest::mousePress(face.get(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(face.get(), Qt::LeftButton, {}, QPoint(90, 90));
    QTest::keyClick(face.get(), Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(face.get(), Qt::Key_Down);
    QTest::keyClick(face.get(), Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(*state().selection, (capture::Rect{20, 11, 79, 80}));
}

}  // namespace
}  // namespace kb::views
