/*
 * Checks the capture toolbar's rules as plain functions. toolbarPosition maps a selection and a
 * window size to the bar's top-left point, buttonEnabled decides each button from an EditorState,
 * and toolbarShown decides whether the bar appears at all. States come from testing::openCapture,
 * and annotations are committed straight into the state's document, so no input handling is
 * involved.
 */
#include "views/capture/toolbar/toolbar_rules.h"

#include <gtest/gtest.h>

#include "../test_support.h"

namespace kb::views::capture {
namespace {

// The expected points fit a bar 610 wide and 36 tall, placed 10 px from the selection and 10 px
// inside the window. Below: 100 + 300 + 10 = 410. A bottom at 1034 + 36 = 1070 = 1080 − 10 just
// fits; one pixel more sends the bar above, to 100 − 46 = 54. Right-aligned: 1500 + 300 − 610 =
// 1190. With no room below or above, it sits at the selection's top + 10. A window of 0 counts as
// 720 tall, so 700 + 36 passes 710 and the bar goes above, to 604.
TEST(ToolbarPlacement, besideTheSelectionWhereThereIsRoomOtherwiseAboveOrInside) {
    struct Case {
        const char* what;
        Rect selection;
        Size window;
        Point at;
    };
    const Case cases[] = {
        {"below, left-aligned", {100, 100, 400, 300}, {1920, 1080}, {100, 410}},
        {"near the bottom: above", {100, 900, 400, 150}, {1920, 1080}, {100, 854}},
        {"just fits below", {100, 100, 400, 924}, {1920, 1080}, {100, 1034}},
        {"one pixel more: above", {100, 100, 400, 925}, {1920, 1080}, {100, 54}},
        {"full screen: inside, 10 px below its top", {0, 0, 1920, 1080}, {1920, 1080}, {10, 10}},
        {"tall from near the top: inside", {200, 20, 300, 1050}, {1920, 1080}, {200, 30}},
        {"near the right edge: right-aligned", {1500, 100, 300, 200}, {1920, 1080}, {1190, 310}},
        {"just fits left-aligned", {1300, 100, 50, 50}, {1920, 1080}, {1300, 160}},
        {"right-aligned past the left edge: clamped", {20, 100, 100, 50}, {500, 400}, {10, 160}},
        {"a window too small: kept 10 px in", {0, 0, 100, 20}, {800, 50}, {10, 10}},
        {"a size that reads as 0 counts as 1280 x 720", {100, 650, 100, 40}, {0, 0}, {100, 604}},
        {"the same selection on 1080 lines", {100, 650, 100, 40}, {1920, 1080}, {100, 700}},
        {"fractional selection", {10.5, 20.25, 300, 100}, {1920, 1080}, {10.5, 130.25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Point at = toolbarPosition(c.selection, c.window);
        EXPECT_DOUBLE_EQ(at.x, c.at.x);
        EXPECT_DOUBLE_EQ(at.y, c.at.y);
    }
}

// Undo is enabled only once the document holds an annotation. Clear is enabled by either a
// selection or an annotation, so openCapture with no rectangle leaves both off.
TEST(ToolbarButtons, undoNeedsAnAnnotationWhileClearAlsoTakesAwayASelection) {
    EditorState s = testing::openCapture(Rect{100, 100, 300, 200});
    EXPECT_FALSE(buttonEnabled(s, EditorCommand::Undo));
    EXPECT_TRUE(buttonEnabled(s, EditorCommand::Clear));

    s.document.commit(testing::rectangle({120, 120, 40, 40}));
    EXPECT_TRUE(buttonEnabled(s, EditorCommand::Undo));
    EXPECT_TRUE(buttonEnabled(s, EditorCommand::Clear));

    s = testing::openCapture();
    EXPECT_FALSE(buttonEnabled(s, EditorCommand::Undo));
    EXPECT_FALSE(buttonEnabled(s, EditorCommand::Clear));
}

// While a copy runs, a button is disabled exactly when its command holds a CaptureAction. Every
// other command stays enabled, and all of them are enabled when idle.
TEST(ToolbarButtons, whileAnActionRunsOnlyTheFinishingActionsAreDisabledAndCancelNever) {
    EditorState idle = testing::openCapture(Rect{100, 100, 300, 200});
    idle.document.commit(testing::rectangle({120, 120, 40, 40}));
    EditorState busy = idle;
    busy.session.busy = true;
    busy.session.busyAction = CaptureAction::Copy;
    for (const ActionButtonSpec& spec : kActionButtons) {
        SCOPED_TRACE(std::string(spec.label));
        const bool finishing = std::holds_alternative<CaptureAction>(spec.command);
        EXPECT_TRUE(buttonEnabled(idle, spec.command));
        EXPECT_EQ(buttonEnabled(busy, spec.command), !finishing);
    }
}

// A 7 x 7 selection is valid but 6 x 60 is not, so each side must exceed 6 px. After resetEditor
// the capture is closed, so even a restored selection shows no toolbar.
TEST(ToolbarPlacement, theToolbarShowsOnlyOverAnOpenCaptureWithAValidSelection) {
    EXPECT_TRUE(toolbarShown(testing::openCapture(Rect{0, 0, 7, 7})));
    EXPECT_FALSE(toolbarShown(testing::openCapture(Rect{0, 0, 6, 60})));
    EXPECT_FALSE(toolbarShown(testing::openCapture()));
    EditorState closed = testing::openCapture(Rect{0, 0, 100, 100});
    resetEditor(closed);
    closed.selection = Rect{0, 0, 100, 100};
    EXPECT_FALSE(toolbarShown(closed));
}

}  // namespace
}  // namespace kb::views::capture
