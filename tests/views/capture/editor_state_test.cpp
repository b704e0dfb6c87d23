/*
 * Exercises the free functions that work on an EditorState without a controller: tool choice with
 * its colour reset, the standing rule that leaves crop for the rectangle tool once the area is
 * usable, selection input, key classification, the face's hint and parts, reset, and the JSON
 * view. Most tests start from testing::openCapture, which leaves the crop tool active and no
 * selection. They then call the functions one at a time, in the order the face would.
 */
#include "views/capture/editor_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"
#include "views/capture/capture_keys.h"
#include "views/capture/face_rules.h"
#include "views/capture/selection_input.h"

namespace kb::views::capture {
namespace {

using testing::openCapture;

TEST(SelectTool, changingToolResetsTheColourToItsDefaultWhileTheActiveToolKeepsIt) {
    struct Case {
        Tool from;
        Tool to;
        Color expected;
    };
    const std::vector<Case> cases = {
        {Tool::Rectangle, Tool::Arrow, kRed},  {Tool::Rectangle, Tool::Highlight, kYellow},
        {Tool::Highlight, Tool::Marker, kRed}, {Tool::Rectangle, Tool::Rectangle, kBlue},
        {Tool::Arrow, Tool::Crop, kBlue},
    };
    // Every case starts from blue with the palette open: a switch to another drawing tool sets
    // that tool's colour (red for arrow and marker, yellow for highlight), while keeping the same
    // tool or switching to crop leaves blue, and the palette always closes.
    for (const Case& c : cases) {
        EditorState s;
        s.tools.tool = c.from;
        s.tools.style.color = kBlue;
        s.tools.paletteOpen = true;
        selectTool(s, c.to);
        EXPECT_EQ(s.tools.tool, c.to);
        EXPECT_EQ(s.tools.style.color, c.expected) << toolName(c.from) << " -> " << toolName(c.to);
        EXPECT_FALSE(s.tools.paletteOpen);
    }
}

TEST(StandingRule, selectAreaUnderAValidSelectionReturnsAtOnceToTheRedRectangleTool) {
    EditorState s = openCapture();
    s.selection = Rect{10, 10, 100, 100};
    s.tools.tool = Tool::Rectangle;
    s.tools.style.color = kBlue;
    // The switch to crop keeps the colour blue; the standing rule then moves to the rectangle tool
    // and resets to red, because the 100 x 100 selection is usable.
    selectTool(s, Tool::Crop);
    EXPECT_TRUE(applyStandingRule(s));
    EXPECT_EQ(s.tools.tool, Tool::Rectangle);
    EXPECT_EQ(s.tools.style.color, kRed);
    EXPECT_EQ(s.status, "Area selected. Add annotations, save, or upload");
}

TEST(StandingRule, itWaitsForTheGestureAValidSelectionAndAnOpenCapture) {
    struct Case {
        const char* what;
        void (*change)(EditorState&);
    };
    // Each case breaks one condition: a gesture in progress, a selection only 6 pixels wide, or an
    // overlay that is no longer active.
    const std::vector<Case> cases = {
        {"while dragging", [](EditorState& s) { s.drag = DrawGesture{}; }},
        {"small selection",
         [](EditorState& s) {
             s.selection = Rect{10, 10, 6, 100};
         }},
        {"capture closed", [](EditorState& s) { s.session.overlayActive = false; }},
    };
    for (const Case& c : cases) {
        EditorState s = openCapture();
        s.selection = Rect{10, 10, 100, 100};
        c.change(s);
        EXPECT_FALSE(applyStandingRule(s)) << c.what;
        // openCapture leaves the crop tool, and a refused rule changes nothing.
        EXPECT_EQ(s.tools.tool, Tool::Crop) << c.what;
    }
}

TEST(SelectionInput, aDragSpansTheSelectionAndAValidOneSwitchesToTheRectangleTool) {
    EditorState s = openCapture();
    // A press with no selection starts a zero-size one at the pointer.
    EXPECT_EQ(pressStage(s, {300, 200}), StagePress::Selecting);
    EXPECT_EQ(s.selection, (Rect{300, 200, 0, 0}));
    // The rectangle is normalised from the press point: a move to (250,260) from (300,200) gives x
    // 250, width 50 and height 60.
    moveSelection(s, {250, 260});
    EXPECT_EQ(s.selection, (Rect{250, 200, 50, 60}));
    // The tool stays crop during the drag, because the rule waits for the gesture to end.
    EXPECT_EQ(s.tools.tool, Tool::Crop);
    // The release point is the final corner: from (300,200) to (100,100) the selection spans 200 x
    // 100.
    releaseSelection(s, {100, 100});
    EXPECT_EQ(s.selection, (Rect{100, 100, 200, 100}));
    EXPECT_FALSE(s.drag);
    EXPECT_EQ(s.tools.tool, Tool::Rectangle);
    EXPECT_EQ(s.tools.style.color, kRed);
    EXPECT_EQ(s.status, "Area selected. Add annotations, save, or upload");
}

TEST(SelectionInput, aClickKeepsAZeroSizeSelectionWithTheHintAndTheCropTool) {
    EditorState s = openCapture();
    pressStage(s, {40, 50});
    // A click leaves a 0 x 0 selection, which is not usable, so the hint stays, shade, handles and
    // the size label are off, and the crop tool remains.
    releaseSelection(s, {40, 50});
    EXPECT_EQ(s.selection, (Rect{40, 50, 0, 0}));
    EXPECT_EQ(s.tools.tool, Tool::Crop);
    const FaceParts parts = faceParts(s);
    EXPECT_TRUE(parts.hint);
    EXPECT_TRUE(parts.selectionBox);
    EXPECT_FALSE(parts.shade);
    EXPECT_FALSE(parts.handles);
    EXPECT_FALSE(parts.sizeLabel);
    // An unusable selection does not hold, so the next press starts again at (500,500).
    pressStage(s, {500, 500});
    EXPECT_EQ(s.selection, (Rect{500, 500, 0, 0})) << "the next press starts a new selection";
}

TEST(SelectionInput, pressesAreIgnoredWithoutAPictureOrWhileBusy) {
    // A default EditorState has no capture open.
    EditorState idle;
    EXPECT_EQ(pressStage(idle, {10, 10}), StagePress::Ignored);
    EXPECT_FALSE(idle.selection);
    EditorState busy = openCapture();
    busy.session.busy = true;
    EXPECT_EQ(pressStage(busy, {10, 10}), StagePress::Ignored);
    EXPECT_FALSE(busy.selection);
    // Handles are refused while busy, even with a usable selection.
    busy.selection = Rect{0, 0, 50, 50};
    EXPECT_FALSE(pressHandle(busy, Handle::SE));
}

TEST(SelectionInput, pressesUnderAValidSelectionNeverStartANewOne) {
    EditorState crop = openCapture();
    crop.selection = Rect{100, 100, 50, 50};
    // With crop active, a press outside a usable 50 x 50 selection leaves the selection alone, but
    // the standing rule still moves to the rectangle tool, with a status pointing to the handles.
    EXPECT_EQ(pressStage(crop, {10, 10}), StagePress::Ignored);
    EXPECT_EQ(crop.selection, (Rect{100, 100, 50, 50}));
    EXPECT_EQ(crop.tools.tool, Tool::Rectangle);
    EXPECT_EQ(crop.status,
              "Area selected. Use handles to resize it, or add annotations inside it.");

    EditorState arrow = openCapture();
    arrow.selection = Rect{100, 100, 50, 50};
    arrow.tools.tool = Tool::Arrow;
    // The chosen id need not exist; the outside press drops it anyway.
    arrow.document.choose("a");
    EXPECT_EQ(pressStage(arrow, {10, 10}), StagePress::Ignored);
    EXPECT_FALSE(arrow.document.selectedId());
    EXPECT_EQ(arrow.status, "Add annotations inside the selected area");
    // A press inside the selection is handed to the drawing tools.
    EXPECT_EQ(pressStage(arrow, {120, 120}), StagePress::ToolsTakeOver);
}

TEST(SelectionInput, resizingWithAHandleEndsOnTheRedRectangleToolWhateverWasActive) {
    EditorState s = openCapture();
    s.selection = Rect{100, 100, 50, 40};
    s.tools.tool = Tool::Arrow;
    s.tools.style.color = kBlue;
    // Pressing a handle switches to crop for the length of the gesture.
    ASSERT_TRUE(pressHandle(s, Handle::NW));
    EXPECT_EQ(s.tools.tool, Tool::Crop);
    // The NW corner is dragged past the fixed SE corner at (150,140), so the selection flips to
    // span x 150–170 and y 140–160.
    moveHandle(s, {170, 160});
    EXPECT_EQ(s.selection, (Rect{150, 140, 20, 20}));
    EXPECT_FALSE(applyStandingRule(s)) << "not during the gesture";
    // On release the standing rule applies, giving the red rectangle tool whatever was active
    // before.
    releaseHandle(s);
    EXPECT_EQ(s.tools.tool, Tool::Rectangle);
    EXPECT_EQ(s.tools.style.color, kRed);
}

TEST(CaptureKeys, theKeyboardMapFollowsItsOrderOfTests) {
    const KeyContext open{.overlayActive = true, .selectionPresent = true, .capturePresent = true};
    KeyContext typing = open;
    typing.typingIntoField = true;
    KeyContext busy = open;
    busy.busy = true;
    KeyContext noSelection = open;
    noSelection.selectionPresent = false;
    struct Case {
        const char* what;
        KeyInput key;
        KeyContext context;
        std::optional<Command> expected;
    };
    // Each KeyInput reads as key, shift, ctrl, so {Key::Z, true, true} is Ctrl+Shift+Z. The rows
    // pin the precedence: Escape cancels even while typing but yields nothing while the overlay is
    // closed; undo and redo need Ctrl and yield to typing but not to a missing selection; C copies
    // with or without Ctrl; Shift turns S into save-as; arrows nudge even while typing or busy.
    const std::vector<Case> cases = {
        {"escape", {Key::Escape}, open, EditorCommand::Cancel},
        {"escape while typing", {Key::Escape}, typing, EditorCommand::Cancel},
        {"nothing while closed", {Key::Escape}, KeyContext{}, std::nullopt},
        {"ctrl+z", {Key::Z, false, true}, open, EditorCommand::Undo},
        {"ctrl+shift+z", {Key::Z, true, true}, open, EditorCommand::Undo},
        {"ctrl+z while typing", {Key::Z, false, true}, typing, std::nullopt},
        {"ctrl+z without a selection", {Key::Z, false, true}, noSelection, EditorCommand::Undo},
        {"plain z", {Key::Z}, open, std::nullopt},
        {"ctrl+y", {Key::Y, false, true}, open, EditorCommand::Redo},
        {"ctrl+y while typing", {Key::Y, false, true}, typing, std::nullopt},
        {"plain y", {Key::Y}, open, std::nullopt},
        {"c", {Key::C}, open, CaptureAction::Copy},
        {"ctrl+c", {Key::C, false, true}, open, CaptureAction::Copy},
        {"s", {Key::S}, open, CaptureAction::QuickSave},
        {"shift+s", {Key::S, true}, open, CaptureAction::SaveAs},
        {"ctrl+shift+s", {Key::S, true, true}, open, CaptureAction::SaveAs},
        {"u", {Key::U}, open, CaptureAction::Upload},
        {"c while busy", {Key::C}, busy, std::nullopt},
        {"s without a selection", {Key::S}, noSelection, std::nullopt},
        {"u while typing", {Key::U}, typing, std::nullopt},
        {"arrow while typing", {Key::ArrowLeft}, typing, EditorCommand::Nudge},
        {"arrow while busy", {Key::ArrowUp, true}, busy, EditorCommand::Nudge},
        {"other keys", {Key::Other}, open, std::nullopt},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE labels a failing row with its name.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(classifyKey(c.key, c.context), c.expected);
    }
}

TEST(CaptureFace, theHintTellsWhetherThePictureHasArrived) {
    EditorState s;
    // With no capture there is neither a hint nor a stage.
    EXPECT_FALSE(hintText(s)) << "idle: empty face";
    EXPECT_FALSE(faceParts(s).stage);
    // Between beginCapture and the picture's arrival, the face shows the shade with a preparing
    // hint.
    beginCapture(s);
    ASSERT_TRUE(hintText(s));
    EXPECT_EQ(hintText(s)->title, "Preparing capture");
    EXPECT_EQ(hintText(s)->detail, "Kestrelbay is getting the screenshot ready.");
    EXPECT_TRUE(faceParts(s).shade);
    s = openCapture();
    EXPECT_EQ(hintText(s)->title, "Drag to select area");
    EXPECT_EQ(hintText(s)->detail,
              "Esc cancels. Print Screen, Ctrl+Shift+5, or Alt+Shift+D captures again.");
    // A 7 x 7 selection is usable, so the hint goes and the handles appear.
    s.selection = Rect{0, 0, 7, 7};
    EXPECT_FALSE(hintText(s));
    EXPECT_TRUE(faceParts(s).handles);
}

TEST(EditorState, resetClearsTheCaptureButKeepsStatusAndLastingStyle) {
    EditorState s = openCapture(Rect{1, 2, 30, 40});
    s.tools.tool = Tool::Highlight;
    s.tools.style = Style{kYellow, 8, ShapeKind::Ellipse, LineStyle::Line, 32};
    // takeMarkerNumber advances the counter, so the check below shows the reset bringing it back
    // to 1.
    s.document.commit(testing::marker({5, 5}, s.document.takeMarkerNumber()));
    s.redo.push(testing::marker({6, 6}, 9));
    s.textEditor = TextEditorState{{3, 3}, "typed", TextKind::Text};
    s.session.overlayShown = true;
    s.status = "Something";
    resetEditor(s);
    EXPECT_FALSE(s.session.captureImage);
    EXPECT_FALSE(s.session.naturalSize);
    EXPECT_FALSE(s.session.overlayActive);
    EXPECT_FALSE(s.session.overlayShown);
    EXPECT_FALSE(s.session.imageLoaded);
    EXPECT_FALSE(s.selection);
    EXPECT_TRUE(s.document.empty());
    EXPECT_EQ(s.redo.depth(), 0u);
    EXPECT_FALSE(s.textEditor);
    EXPECT_EQ(s.tools.tool, Tool::Crop);
    EXPECT_EQ(s.document.nextMarkerNumber(), 1);
    // Width 8, ellipse, line and size 32 survive; only the yellow goes back to red.
    EXPECT_EQ(s.tools.style, (Style{kRed, 8, ShapeKind::Ellipse, LineStyle::Line, 32}))
        << "only the colour goes back";
    // The status also survives the reset.
    EXPECT_EQ(s.status, "Something");
}

TEST(EditorState, theControlSocketSeesTheEditorAsJson) {
    EditorState s = openCapture();
    // The openCapture defaults show here: a 1920 x 1080 picture, the crop tool and red. The writer
    // keeps this fixed key order.
    EXPECT_EQ(json::write(editorStateJson(s)),
              R"({"overlayActive":true,"imageLoaded":true,"busy":false,"selection":null,)"
              R"("naturalSize":{"width":1920,"height":1080},"tool":"crop","color":"#dc2626",)"
              R"("status":"Captured display 1. Select crop, copy, save, or upload",)"
              R"("strokeWidth":2,"shapeKind":"rectangle","lineStyle":"arrow","fontSize":14,)"
              R"("annotations":[],"draft":null,"selectedId":null,"nextMarkerNumber":1,)"
              R"("redoDepth":0,"textEditor":null,"busyAction":null})");
    // A fractional x checks that numbers keep their decimals.
    s.selection = Rect{1.5, 2, 30, 40};
    const std::string boxId =
        s.document.commit(testing::rectangle({10, 20, 30, 40}, ShapeKind::FilledEllipse, 6, kBlue))
            .id;
    s.document.choose(boxId);
    s.document.commit(testing::arrow({1, 2}, {3, 4}, LineStyle::DashedArrow));
    s.document.commit(testing::pencil({{1, 1}, {2, 3}}));
    s.document.commit(testing::callout({7, 8}, "Note \"this\"", 20));
    s.document.commit(testing::marker({9, 9}, 3));
    s.redo.push(testing::marker({9, 9}, 4));
    s.textEditor = TextEditorState{{5, 6}, "ab", TextKind::Callout};
    const json::Value v = editorStateJson(s);
    EXPECT_EQ(json::write(v["selection"]), R"({"x":1.5,"y":2,"width":30,"height":40})");
    const auto& list = v["annotations"].asArray();
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0]["id"].asString(), boxId);
    EXPECT_EQ(v["selectedId"].asString(), boxId);
    // Erases the first member, assuming the id is written first, because generated ids cannot be
    // compared as literals.
    auto withoutId = [](json::Value a) {
        a.asObject().erase(a.asObject().begin());
        return json::write(a);
    };
    // The helpers' defaults show through wherever nothing else is given: red, stroke 2 and marker
    // size 14.
    EXPECT_EQ(withoutId(list[0]),
              R"({"type":"rectangle","color":"#2563eb","rect":{"x":10,"y":20,"width":30,)"
              R"("height":40},"strokeWidth":6,"shapeKind":"filled-ellipse"})");
    EXPECT_EQ(withoutId(list[1]),
              R"({"type":"arrow","color":"#dc2626","startX":1,"startY":2,"endX":3,"endY":4,)"
              R"("strokeWidth":2,"lineStyle":"dashed-arrow"})");
    EXPECT_EQ(withoutId(list[2]),
              R"({"type":"pencil","color":"#dc2626","points":[{"x":1,"y":1},{"x":2,"y":3}],)"
              R"("strokeWidth":2})");
    EXPECT_EQ(withoutId(list[3]),
              R"({"type":"callout","color":"#dc2626","x":7,"y":8,"text":"Note \"this\"",)"
              R"("fontSize":20})");
    EXPECT_EQ(withoutId(list[4]),
              R"({"type":"marker","color":"#dc2626","x":9,"y":9,"number":3,"fontSize":14})");
    // One marker is waiting on the redo list.
    EXPECT_EQ(v["redoDepth"].asNumber(), 1);
    EXPECT_EQ(json::write(v["textEditor"]), R"({"x":5,"y":6,"value":"ab","kind":"callout"})");
}

}  // namespace
}  // namespace kb::views::capture
