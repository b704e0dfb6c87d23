/*
 * Drives an EditorController over an open capture as the face's pointer and keyboard handlers
 * would, then checks the EditorState it changes: committed annotations and drafts, status text,
 * the chosen annotation, the drag and the redo list. Each test builds its own Editing fixture, so
 * nothing carries over between tests. Gestures keep the press, move, release order, and assertions
 * read e.state directly after each controller call.
 */
#include "views/capture/editor_controller.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace kb::views::capture {
namespace {

using namespace testing;

// An open capture with a valid selection and the given tool, driven as the face does.
struct Editing {
    // The default selection spans x 100–500 and y 100–400, and the clamping tests below rely on
    // those edges.
    explicit Editing(Tool tool = Tool::Rectangle, Rect selection = {100, 100, 400, 300})
        : state(openCapture(selection)), editor(state) {
        editor.selectTool(tool);
    }
    // Sends the press, one move at the midpoint, a move to the end and the release; a drag from
    // (150,150) to (156,190) passes through (153,170).
    void dragFrom(Point from, Point to) {
        editor.pressStage(from);
        editor.movePointer({(from.x + to.x) / 2, (from.y + to.y) / 2});
        editor.movePointer(to);
        editor.releasePointer(to);
    }
    const std::vector<Annotation>& annotations() const { return state.document.annotations(); }
    // Assumes the last annotation is a NumberMarker; std::get throws std::bad_variant_access
    // otherwise.
    int lastMarkerNumber() const {
        return std::get<NumberMarker>(annotations().back().body).number;
    }

    EditorState state;
    EditorController editor;
};

TEST(Drawing, aBigEnoughDragCommitsTheDraftChoosesItAndSaysSo) {
    Editing e(Tool::Rectangle);
    e.editor.pressStage({150, 150});
    e.editor.movePointer({157, 157});
    // While dragging, the draft lives under the fixed id "draft", and the commit replaces it with
    // a fresh id.
    ASSERT_TRUE(e.state.document.draft());
    EXPECT_EQ(e.state.document.draft()->id, "draft");
    e.editor.releasePointer({157, 157});
    ASSERT_EQ(e.annotations().size(), 1u);
    EXPECT_NE(e.annotations()[0].id, "draft");
    EXPECT_EQ(e.state.document.selectedId(), e.annotations()[0].id);
    EXPECT_EQ(e.state.status, "Rectangle added");
    EXPECT_FALSE(e.state.document.draft());
    EXPECT_FALSE(e.state.drag);

    // The status is reset so the check below can show that the small drag leaves it untouched.
    e.state.status = "before";
    // A width of 6 is too small to commit even though the height is 40, while the 7 x 7 drag above
    // was enough.
    e.dragFrom({150, 150}, {156, 190});
    EXPECT_EQ(e.annotations().size(), 1u) << "6 x 40 is dropped";
    EXPECT_EQ(e.state.status, "before") << "silently";
    EXPECT_FALSE(e.state.document.draft());
}

TEST(Drawing, statusNamesEachDrawnType) {
    const std::vector<std::pair<Tool, std::string>> cases = {{Tool::Arrow, "Arrow added"},
                                                             {Tool::Pencil, "Pencil added"},
                                                             {Tool::Blur, "Blur area added"},
                                                             {Tool::Highlight, "Highlight added"}};
    for (const auto& [tool, status] : cases) {
        // Each case gets a fresh fixture, so one tool's annotation cannot affect the next case's
        // status.
        Editing e(tool);
        e.dragFrom({150, 150}, {200, 220});
        EXPECT_EQ(e.state.status, status);
    }
}

TEST(Drawing, thePressAndThePointerAreKeptInsideTheSelection) {
    Editing e(Tool::Arrow);
    e.editor.pressStage({150, 150});
    // The pointer (900,20) is clamped into x 100–500 and y 100–400, which gives the arrow end
    // (500,100) both in the draft and after release.
    e.editor.movePointer({900, 20});
    EXPECT_EQ(std::get<ArrowShape>(e.state.document.draft()->body).end, (Point{500, 100}));
    e.editor.releasePointer({900, 20});
    EXPECT_EQ(std::get<ArrowShape>(e.annotations()[0].body).end, (Point{500, 100}));

    // After shrinking the selection with the keyboard, nothing keeps the drawing in.
    Editing loose(Tool::Rectangle, {100, 100, 400, 300});
    // A 5 x 5 selection is too small to count, so the press at (10,10), outside it, still draws
    // and the rectangle keeps its unclamped 40 x 50 size.
    loose.state.selection = Rect{100, 100, 5, 5};
    loose.dragFrom({10, 10}, {50, 60});
    EXPECT_EQ(*rectOf(loose.annotations()[0]), (Rect{10, 10, 40, 50}));
}

TEST(Drawing, aPressOutsideTheSelectionDrawsNothingAndDropsTheChoice) {
    Editing e(Tool::Rectangle);
    // Draws first, so there is a chosen annotation for the outside press to drop.
    e.dragFrom({150, 150}, {200, 200});
    // (20,20) lies outside the 100–500 by 100–400 selection.
    e.editor.pressStage({20, 20});
    EXPECT_FALSE(e.state.document.selectedId());
    EXPECT_FALSE(e.state.drag);
    EXPECT_EQ(e.state.status, "Add annotations inside the selected area");
}

TEST(Markers, numbersGoOnAfterUndoAndStartAgainAfterClear) {
    Editing e(Tool::Marker);
    // Presses at x 150, 180 and 210 add markers 1, 2 and 3; a marker is added on the press itself,
    // with no drag.
    for (int i = 0; i < 3; ++i) e.editor.pressStage({150.0 + 30 * i, 150});
    EXPECT_EQ(e.lastMarkerNumber(), 3);
    EXPECT_EQ(e.state.status, "Marker 3 added");
    EXPECT_FALSE(e.state.document.selectedId()) << "a new marker is not chosen";
    // Undo removes marker 3, but its number is not handed back, so the next press gets 4.
    e.editor.undo();
    e.editor.pressStage({300, 300});
    EXPECT_EQ(e.lastMarkerNumber(), 4);
    EXPECT_EQ(e.state.status, "Marker 4 added");

    // Clear drops the selection and goes back to the crop tool, so the test restores both before
    // pressing; the counter restarts at 1.
    e.editor.clear();
    e.state.selection = Rect{100, 100, 400, 300};
    e.editor.selectTool(Tool::Marker);
    e.editor.pressStage({150, 150});
    EXPECT_EQ(e.lastMarkerNumber(), 1);
}

TEST(Style, textAndMarkerShareOneSizeAndNewAnnotationsTakeTheStyleOfTheMoment) {
    Editing e(Tool::Marker);
    // One font size setting feeds both markers and text notes.
    e.editor.setFontSize(32);
    e.editor.pressStage({150, 150});
    EXPECT_EQ(std::get<NumberMarker>(e.annotations().back().body).fontSize, 32);
    e.editor.selectTool(Tool::Text);
    e.editor.pressStage({200, 200});
    e.editor.setTextValue("Big");
    // Colour and size change after typing but before the commit, and the note takes the values in
    // force at the commit.
    e.editor.setColor(kWhite);
    e.editor.setFontSize(40);
    e.editor.commitText();
    const Annotation& text = e.annotations().back();
    EXPECT_EQ(std::get<TextNote>(text.body).fontSize, 40) << "the size when committing";
    EXPECT_EQ(text.color, kWhite);
    e.editor.selectTool(Tool::Marker);
    e.editor.pressStage({250, 250});
    // The marker drawn after the text takes the size 40 that is still set.
    EXPECT_EQ(std::get<NumberMarker>(e.annotations().back().body).fontSize, 40);
    EXPECT_EQ(std::get<TextNote>(e.annotations()[1].body).fontSize, 40)
        << "existing annotations keep theirs";
}

TEST(TextEditor, typedTextIsTrimmedAndCommittedWithoutBeingChosen) {
    Editing e(Tool::Text);
    // With the text tool the press opens an editor at (150,150); the moves and the release that
    // follow start no drag.
    e.dragFrom({150, 150}, {200, 200});  // a text press opens the editor, no drag
    ASSERT_TRUE(e.state.textEditor);
    EXPECT_EQ(e.state.textEditor->at, (Point{150, 150}));
    EXPECT_EQ(e.state.status, "Type text on the screenshot");
    EXPECT_FALSE(e.state.drag);
    // Leading and trailing spaces are trimmed at the commit.
    e.editor.setTextValue("  Look here  ");
    e.editor.commitText();
    EXPECT_FALSE(e.state.textEditor);
    ASSERT_EQ(e.annotations().size(), 1u);
    EXPECT_EQ(std::get<TextNote>(e.annotations()[0].body).text, "Look here");
    EXPECT_EQ(e.state.status, "Text added");
    // Unlike a drawn rectangle, committed text is not chosen.
    EXPECT_FALSE(e.state.document.selectedId());
    // A second commit with no editor open leaves the status as it was.
    e.editor.commitText();
    EXPECT_EQ(e.state.status, "Text added") << "committing with no editor open does nothing";
}

TEST(TextEditor, emptyOrCancelledTextAddsNothing) {
    struct Case {
        Tool tool;
        std::string typed;
        bool cancel;
        std::string status;
    };
    // Whitespace-only text counts as empty, so committing it reports a cancel, just as cancelling
    // typed text does; the status names the kind of editor.
    const std::vector<Case> cases = {
        {Tool::Text, "    ", false, "Text cancelled"},
        {Tool::Callout, "", false, "Callout cancelled"},
        {Tool::Callout, "Nearly done", true, "Callout cancelled"},
        {Tool::Text, "Nearly done", true, "Text cancelled"},
    };
    for (const Case& c : cases) {
        Editing e(c.tool);
        e.editor.pressStage({150, 150});
        if (c.tool == Tool::Callout) {
            EXPECT_EQ(e.state.status, "Type callout note");
        }
        e.editor.setTextValue(c.typed);
        c.cancel ? e.editor.cancelText() : e.editor.commitText();
        EXPECT_TRUE(e.annotations().empty());
        EXPECT_FALSE(e.state.textEditor);
        EXPECT_EQ(e.state.status, c.status);
    }
}

TEST(TextEditor, aPressOnTheStageWhileTypingOnlyCommits) {
    Editing e(Tool::Callout);
    e.editor.pressStage({150, 150});
    e.editor.setTextValue("Done");
    // pressStage returns false: the press only commits the callout open at (150,150) and opens no
    // editor at (300,300).
    EXPECT_FALSE(e.editor.pressStage({300, 300}));
    EXPECT_EQ(e.state.status, "Callout added");
    EXPECT_FALSE(e.state.textEditor) << "no new editor opens at the second press";
    EXPECT_EQ(std::get<CalloutNote>(e.annotations()[0].body).at, (Point{150, 150}));
}

TEST(Choosing, aPressOnAnAnnotationChoosesAndMovesItWhateverTheTool) {
    Editing e(Tool::Rectangle);
    e.dragFrom({150, 150}, {200, 200});
    const std::string id = e.annotations()[0].id;
    e.editor.selectTool(Tool::Text);
    // (400,350) is inside the selection, so the text tool opens an editor and drops the earlier
    // choice; cancelText then closes that editor.
    e.editor.pressStage({400, 350});  // choice dropped by a stage press
    e.editor.cancelText();
    // A press on the annotation's own body wins over the active text tool.
    ASSERT_TRUE(e.editor.pressAnnotation(id, {160, 160}));
    EXPECT_EQ(e.state.document.selectedId(), id);
    EXPECT_FALSE(e.state.textEditor) << "the annotation took the press, not the text tool";
    // The move shifts the rectangle by (30,10) from the press at (160,160), but the release at
    // (200,180) sets the final offset of (40,20), so {150,150,50,50} ends at {190,170,50,50}.
    e.editor.movePointer({190, 170});
    e.editor.releasePointer({200, 180});
    EXPECT_EQ(*rectOf(e.annotations()[0]), (Rect{190, 170, 50, 50}));
    EXPECT_FALSE(e.state.drag);
}

TEST(Choosing, movingAgainstTheEdgeStopsAndAnOversizedRectangleShrinksOnItsNextMove) {
    Editing e(Tool::Rectangle);
    e.dragFrom({400, 300}, {480, 380});
    const std::string id = e.annotations()[0].id;
    // The press at (410,310) lies inside the 80 x 80 rectangle at (400,300).
    e.editor.pressAnnotation(id, {410, 310});
    // A move of +190 in x would put the rectangle at 590; it stops where its right edge meets the
    // selection's edge at 500, so x becomes 420.
    e.editor.movePointer({600, 310});
    EXPECT_EQ(*rectOf(e.annotations()[0]), (Rect{420, 300, 80, 80})) << "stopped at the edge";
    e.editor.releasePointer({600, 310});

    // The 80 x 80 rectangle no longer fits the 50 x 50 selection, but it stays as it is until it
    // next moves.
    e.state.selection = Rect{100, 100, 50, 50};  // shrunk with Shift+arrows
    e.editor.pressAnnotation(id, {450, 350});
    // A 1-pixel move is enough for the rectangle to be fitted into the selection.
    e.editor.movePointer({451, 350});
    EXPECT_EQ(*rectOf(e.annotations()[0]), (Rect{100, 100, 50, 50}));
}

TEST(Resizing, theChosenRectangleFlipsAcrossItsOppositeEdgeWithThePointerKeptInside) {
    Editing e(Tool::Highlight);
    // The highlight gives the rectangle {200,200,100,60}.
    e.dragFrom({200, 200}, {300, 260});
    ASSERT_TRUE(e.editor.pressAnnotationHandle(Handle::SE));
    // x 150 is left of the fixed west edge at 200, so the rectangle flips to span x 150–200; y 900
    // is clamped to 400, which gives height 200 from y 200.
    e.editor.movePointer({150, 900});
    EXPECT_EQ(*rectOf(e.annotations()[0]), (Rect{150, 200, 50, 200}))
        << "the pointer is clamped to the selection's bottom edge";
    e.editor.releasePointer({150, 900});
    EXPECT_FALSE(e.state.drag);

    Editing arrow(Tool::Arrow);
    arrow.dragFrom({200, 200}, {300, 260});
    // An arrow has no rectangle, so the handle press is refused.
    EXPECT_FALSE(arrow.editor.pressAnnotationHandle(Handle::SE)) << "only rectangle kinds";
}

TEST(UndoRedo, undoRemovesTheLastAnnotationAndRedoBringsThemBackLatestFirst) {
    Editing e(Tool::Rectangle);
    e.dragFrom({150, 150}, {200, 200});
    e.dragFrom({250, 250}, {300, 300});
    // The annotations are copied before undoing, so ids and order can be compared after redo.
    const std::vector<Annotation> drawn = e.annotations();
    e.editor.undo();
    // The second undo removes drawn[0], so it is the first to come back on redo.
    e.editor.undo();
    EXPECT_TRUE(e.annotations().empty());
    EXPECT_EQ(e.state.status, "Last annotation removed");
    EXPECT_FALSE(e.state.document.selectedId());
    EXPECT_EQ(e.state.redo.depth(), 2u);
    EXPECT_TRUE(e.editor.redo());
    EXPECT_EQ(e.annotations(), std::vector<Annotation>{drawn[0]});
    EXPECT_TRUE(e.editor.redo());
    EXPECT_EQ(e.annotations(), drawn) << "same ids, same order";
    // With the redo list empty, redo reports false.
    EXPECT_FALSE(e.editor.redo());
}

TEST(UndoRedo, undoWithNothingToRemoveOnlySetsTheStatus) {
    Editing e(Tool::Rectangle);
    e.state.status = "before";
    // Even with no annotations, undo sets its status; nothing is pushed to redo and the selection
    // is kept.
    e.editor.undo();
    EXPECT_EQ(e.state.status, "Last annotation removed");
    EXPECT_EQ(e.state.redo.depth(), 0u);
    EXPECT_EQ(e.state.selection, (Rect{100, 100, 400, 300}));
}

TEST(UndoRedo, anyOtherEditEmptiesTheRedoList) {
    struct Case {
        const char* edit;
        std::function<void(Editing&)> act;
    };
    const std::vector<Case> cases = {
        {"a new drawing",
         [](Editing& e) {
             e.dragFrom({300, 300}, {350, 350});
         }},
        {"a marker",
         [](Editing& e) {
             e.editor.selectTool(Tool::Marker);
             e.editor.pressStage({300, 300});
         }},
        {"a move",
         [](Editing& e) {
             e.editor.pressAnnotation(e.annotations()[0].id, {160, 160});
             e.editor.movePointer({170, 170});
             e.editor.releasePointer({170, 170});
         }},
        {"clear", [](Editing& e) { e.editor.clear(); }},
    };
    for (const Case& c : cases) {
        Editing e(Tool::Rectangle);
        e.dragFrom({150, 150}, {200, 200});
        e.dragFrom({250, 250}, {300, 300});
        e.editor.undo();
        // After one undo there is one entry to redo before each edit runs.
        ASSERT_EQ(e.state.redo.depth(), 1u);
        c.act(e);
        EXPECT_EQ(e.state.redo.depth(), 0u) << c.edit;
    }
    Editing e(Tool::Rectangle);
    e.dragFrom({150, 150}, {200, 200});
    e.editor.undo();
    // These three are not edits: a press outside the selection, a tool change and a press on an id
    // that does not exist.
    e.editor.pressStage({20, 20});
    e.editor.selectTool(Tool::Arrow);
    e.editor.pressAnnotation("not there", {1, 1});
    EXPECT_EQ(e.state.redo.depth(), 1u) << "choosing, missing and tool changes are not edits";
}

TEST(Clear, clearingReturnsToSelectingAnArea) {
    Editing e(Tool::Arrow);
    // Blue is set here so the check below can show that clear brings back red.
    e.editor.setColor(kBlue);
    e.dragFrom({150, 150}, {200, 200});
    e.editor.selectTool(Tool::Callout);
    e.editor.pressStage({300, 300});
    e.editor.clear();
    EXPECT_FALSE(e.state.selection);
    EXPECT_TRUE(e.annotations().empty());
    EXPECT_FALSE(e.state.textEditor);
    EXPECT_FALSE(e.state.document.selectedId());
    EXPECT_EQ(e.state.tools.tool, Tool::Crop);
    EXPECT_EQ(e.state.tools.style.color, kRed);
    EXPECT_EQ(e.state.status, "Editor cleared. Select a new area");
    // With no selection left, a press starts selecting a new area and returns true.
    EXPECT_TRUE(e.editor.pressStage({10, 10})) << "a drag now selects a new area";
}

TEST(Busy, pressesOnAnnotationsHandlesAndTheStageAreIgnored) {
    Editing e(Tool::Rectangle);
    e.dragFrom({150, 150}, {200, 200});
    // Setting busy directly on the session is enough for every press below to be refused without
    // starting a drag.
    e.state.session.busy = true;
    EXPECT_FALSE(e.editor.pressAnnotation(e.annotations()[0].id, {160, 160}));
    EXPECT_FALSE(e.editor.pressAnnotationHandle(Handle::NW));
    EXPECT_FALSE(e.editor.pressSelectionHandle(Handle::NW));
    EXPECT_FALSE(e.editor.pressStage({300, 300}));
    EXPECT_FALSE(e.state.drag);
}

}  // namespace
}  // namespace kb::views::capture
