/*
 * Checks the capture editor's state transitions as plain functions on an EditorState. These cover
 * tool choice, the standing rule that leaves the Crop tool once a valid selection exists, stage
 * and handle gestures, the key map, which parts of the face show, reset, and the JSON seen by the
 * control socket. Gestures end by applying the standing rule, so most tests read the tool, colour
 * and status after a release. openCapture builds the usual starting point.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "views/capture/capture_keys.h"
#include "views/capture/editor_state.h"
#include "views/capture/face_rules.h"
#include "views/capture/selection_input.h"

namespace kb::views::capture {
namespace {

// A capture that is open with its picture loaded.
EditorState openCapture() {
    // The helper sets imageLoaded itself after loadCapture, as if the picture had arrived. A
    // default state without a picture has its stage presses ignored (see
    // pressesAreIgnoredWithoutAPictureOrWhileBusy).
    EditorState s;
    s.nativeCaptureAvailable = true;
    // The title given here becomes the start of the status, as the JSON test shows.
    loadCapture(s, "data:image/png;base64,AAAA", "Captured display 1", Size{1920, 1080});
    s.imageLoaded = true;
    return s;
}

// Moving to another drawing tool resets the colour to that tool's default: red, or yellow for the
// highlighter. Staying on the same tool or moving to Crop keeps the chosen blue, and the palette
// closes in every case.
TEST(SelectTool, changingToolResetsTheColourToItsDefaultWhileTheActiveToolKeepsIt) {
    struct Case {
        Tool from;
        Tool to;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {Tool::Rectangle, Tool::Arrow, "#dc2626"},
        {Tool::Rectangle, Tool::Highlight, "#facc15"},
        {Tool::Rectangle, Tool::Rectangle, "#2563eb"},
        {Tool::Arrow, Tool::Crop, "#2563eb"},
    };
    for (const Case& c : cases) {
        EditorState s;
        s.tool = c.from;
        s.color = "#2563eb";
        s.paletteOpen = true;
        selectTool(s, c.to);
        EXPECT_EQ(s.tool, c.to);
        EXPECT_EQ(s.color, c.expected) << toolName(c.from) << " -> " << toolName(c.to);
        EXPECT_FALSE(s.paletteOpen);
    }
}

// With an open capture and a 100 x 100 selection, choosing Crop is undone by the rule at once. The
// result is the Rectangle tool, the default red, and a status telling the user what to do next.
TEST(StandingRule, selectAreaUnderAValidSelectionReturnsAtOnceToTheRedRectangleTool) {
    EditorState s = openCapture();
    s.selection = Rect{10, 10, 100, 100};
    s.tool = Tool::Rectangle;
    s.color = "#2563eb";
    selectTool(s, Tool::Crop);
    EXPECT_TRUE(applyStandingRule(s));
    EXPECT_EQ(s.tool, Tool::Rectangle);
    EXPECT_EQ(s.color, "#dc2626");
    EXPECT_EQ(s.status, "Area selected. Add annotations, save, or upload");
}

// openCapture leaves the Crop tool, so each case checks that the rule neither fires nor changes
// it: during a drag, with a side of only 6 px, or with the overlay closed.
TEST(StandingRule, itWaitsForTheGestureAValidSelectionAndAnOpenCapture) {
    struct Case {
        const char* what;
        void (*change)(EditorState&);
    };
    const std::vector<Case> cases = {
        {"while dragging", [](EditorState& s) { s.drag = DragState{}; }},
        {"small selection",
         [](EditorState& s) {
             s.selection = Rect{10, 10, 6, 100};
         }},
        {"capture closed", [](EditorState& s) { s.overlayActive = false; }},
    };
    for (const Case& c : cases) {
        EditorState s = openCapture();
        s.selection = Rect{10, 10, 100, 100};
        c.change(s);
        EXPECT_FALSE(applyStandingRule(s)) << c.what;
        EXPECT_EQ(s.tool, Tool::Crop) << c.what;
    }
}

// The press fixes one corner. Moving to 250,260 gives x 250 and width 300 − 250 = 50, with y 200
// and height 60. Release sets the far corner, so 100,100 yields 100,100,200,100, ends the drag and
// applies the standing rule.
TEST(SelectionInput, aDragSpansTheSelectionAndAValidOneSwitchesToTheRectangleTool) {
    EditorState s = openCapture();
    EXPECT_TRUE(pressStage(s, {300, 200}));
    EXPECT_EQ(s.selection, (Rect{300, 200, 0, 0}));
    moveStage(s, {250, 260});
    EXPECT_EQ(s.selection, (Rect{250, 200, 50, 60}));
    EXPECT_EQ(s.tool, Tool::Crop);
    releaseStage(s, {100, 100});
    EXPECT_EQ(s.selection, (Rect{100, 100, 200, 100}));
    EXPECT_FALSE(s.drag);
    EXPECT_EQ(s.tool, Tool::Rectangle);
    EXPECT_EQ(s.color, "#dc2626");
    EXPECT_EQ(s.status, "Area selected. Add annotations, save, or upload");
}

// A click leaves a zero-size selection, which is not valid. The tool stays Crop, and the face
// keeps the hint and box without shade, handles or size label. The next press starts over.
TEST(SelectionInput, aClickKeepsAZeroSizeSelectionWithTheHintAndTheCropTool) {
    EditorState s = openCapture();
    pressStage(s, {40, 50});
    releaseStage(s, {40, 50});
    EXPECT_EQ(s.selection, (Rect{40, 50, 0, 0}));
    EXPECT_EQ(s.tool, Tool::Crop);
    const FaceParts parts = faceParts(s);
    EXPECT_TRUE(parts.hint);
    EXPECT_TRUE(parts.selectionBox);
    EXPECT_FALSE(parts.shade);
    EXPECT_FALSE(parts.handles);
    EXPECT_FALSE(parts.sizeLabel);
    pressStage(s, {500, 500});
    EXPECT_EQ(s.selection, (Rect{500, 500, 0, 0})) << "the next press starts a new selection";
}

// A default state has no picture and a busy one refuses input, so neither press creates a
// selection; handle presses are refused too.
TEST(SelectionInput, pressesAreIgnoredWithoutAPictureOrWhileBusy) {
    EditorState idle;
    EXPECT_FALSE(pressStage(idle, {10, 10}));
    EXPECT_FALSE(idle.selection);
    EditorState busy = openCapture();
    busy.busy = true;
    EXPECT_FALSE(pressStage(busy, {10, 10}));
    EXPECT_FALSE(busy.selection);
    busy.selection = Rect{0, 0, 50, 50};
    EXPECT_FALSE(pressHandle(busy, Handle::SE));
}

// Outside a valid selection a press keeps that selection. With Crop, the standing rule switches to
// Rectangle and the status says the handles resize. With another tool, the selected annotation is
// dropped and the status says where to draw.
TEST(SelectionInput, pressesUnderAValidSelectionNeverStartANewOne) {
    EditorState crop = openCapture();
    crop.selection = Rect{100, 100, 50, 50};
    EXPECT_FALSE(pressStage(crop, {10, 10}));
    EXPECT_EQ(crop.selection, (Rect{100, 100, 50, 50}));
    EXPECT_EQ(crop.tool, Tool::Rectangle);
    EXPECT_EQ(crop.status,
              "Area selected. Use handles to resize it, or add annotations inside it.");

    EditorState arrow = openCapture();
    arrow.selection = Rect{100, 100, 50, 50};
    arrow.tool = Tool::Arrow;
    arrow.selectedId = "a";
    EXPECT_FALSE(pressStage(arrow, {10, 10}));
    EXPECT_FALSE(arrow.selectedId);
    EXPECT_EQ(arrow.status, "Add annotations inside the selected area");
}

// During a handle drag the tool is Crop and the rule waits. Dragging NW to 170,160 keeps the
// opposite corner 150,140 fixed, so the box flips to 150,140,20,20. Release ends on the red
// Rectangle tool even though Arrow was active before.
TEST(SelectionInput, resizingWithAHandleEndsOnTheRedRectangleToolWhateverWasActive) {
    EditorState s = openCapture();
    s.selection = Rect{100, 100, 50, 40};
    s.tool = Tool::Arrow;
    s.color = "#2563eb";
    ASSERT_TRUE(pressHandle(s, Handle::NW));
    EXPECT_EQ(s.tool, Tool::Crop);
    moveHandle(s, {170, 160});
    EXPECT_EQ(s.selection, (Rect{150, 140, 20, 20}));
    EXPECT_FALSE(applyStandingRule(s)) << "not during the gesture";
    releaseHandle(s);
    EXPECT_EQ(s.tool, Tool::Rectangle);
    EXPECT_EQ(s.color, "#dc2626");
}

// KeyInput lists the key, then shift, then ctrl. Escape cancels even while typing, but nothing
// happens while closed, and ctrl+z undoes with or without shift. C, S and U act plain or with
// modifiers, with shift turning S into Save As. Those actions are refused while typing, while busy
// or without a selection, but arrows nudge even then.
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
        KeyAction expected;
    };
    const std::vector<Case> cases = {
        {"escape", {Key::Escape}, open, KeyAction::Cancel},
        {"escape while typing", {Key::Escape}, typing, KeyAction::Cancel},
        {"nothing while closed", {Key::Escape}, KeyContext{}, KeyAction::None},
        {"ctrl+z", {Key::Z, false, true}, open, KeyAction::Undo},
        {"ctrl+shift+z", {Key::Z, true, true}, open, KeyAction::Undo},
        {"ctrl+z while typing", {Key::Z, false, true}, typing, KeyAction::None},
        {"plain z", {Key::Z}, open, KeyAction::None},
        {"c", {Key::C}, open, KeyAction::Copy},
        {"ctrl+c", {Key::C, false, true}, open, KeyAction::Copy},
        {"s", {Key::S}, open, KeyAction::QuickSave},
        {"shift+s", {Key::S, true}, open, KeyAction::SaveAs},
        {"ctrl+shift+s", {Key::S, true, true}, open, KeyAction::SaveAs},
        {"u", {Key::U}, open, KeyAction::Upload},
        {"c while busy", {Key::C}, busy, KeyAction::None},
        {"s without a selection", {Key::S}, noSelection, KeyAction::None},
        {"u while typing", {Key::U}, typing, KeyAction::None},
        {"arrow while typing", {Key::ArrowLeft}, typing, KeyAction::Nudge},
        {"arrow while busy", {Key::ArrowUp, true}, busy, KeyAction::Nudge},
        {"other keys", {Key::Other}, open, KeyAction::None},
    };
    for (const Case& c : cases) EXPECT_EQ(classifyKey(c.key, c.context), c.expected) << c.what;
}

// Idle shows no hint and no stage, and beginCapture shows a preparing hint over a shade. A loaded
// capture asks for a drag, and a valid selection drops the hint and shows handles.
TEST(CaptureFace, theHintTellsWhetherThePictureHasArrived) {
    EditorState s;
    EXPECT_FALSE(hintText(s)) << "idle: empty face";
    EXPECT_FALSE(faceParts(s).stage);
    beginCapture(s);
    ASSERT_TRUE(hintText(s));
    EXPECT_EQ(hintText(s)->title, "Preparing capture");
    EXPECT_EQ(hintText(s)->detail, "Kestrelbay is getting the screenshot ready.");
    EXPECT_TRUE(faceParts(s).shade);
    s = openCapture();
    EXPECT_EQ(hintText(s)->title, "Drag to select area");
    EXPECT_EQ(hintText(s)->detail,
              "Esc cancels. Print Screen, Ctrl+Shift+5, or Alt+Shift+D captures again.");
    s.selection = Rect{0, 0, 7, 7};
    EXPECT_FALSE(hintText(s));
    EXPECT_TRUE(faceParts(s).handles);
}

// Everything tied to the capture goes: the tool returns to Crop with the default red and marker
// numbering restarts at 1. Stroke width and status survive.
TEST(EditorState, resetClearsTheCaptureButKeepsStatusAndLastingStyle) {
    EditorState s = openCapture();
    s.selection = Rect{1, 2, 3, 4};
    s.tool = Tool::Highlight;
    s.color = "#facc15";
    s.strokeWidth = 8;
    s.nextMarkerNumber = 4;
    s.overlayShown = true;
    s.status = "Something";
    resetEditor(s);
    EXPECT_FALSE(s.captureImage);
    EXPECT_FALSE(s.naturalSize);
    EXPECT_FALSE(s.overlayActive);
    EXPECT_FALSE(s.overlayShown);
    EXPECT_FALSE(s.imageLoaded);
    EXPECT_FALSE(s.selection);
    EXPECT_EQ(s.tool, Tool::Crop);
    EXPECT_EQ(s.color, "#dc2626");
    EXPECT_EQ(s.nextMarkerNumber, 1);
    EXPECT_EQ(s.strokeWidth, 8);
    EXPECT_EQ(s.status, "Something");
}

// Members come out in a fixed order, with a missing selection as null, whole numbers without a
// fraction and annotations as a count.
TEST(EditorState, theControlSocketSeesTheEditorAsJson) {
    EditorState s = openCapture();
    EXPECT_EQ(
        json::write(editorStateJson(s)),
        R"({"overlayActive":true,"imageLoaded":true,"busy":false,"selection":null,)"
        R"("naturalSize":{"width":1920,"height":1080},"tool":"crop","color":"#dc2626",)"
        R"("status":"Captured display 1. Select crop, copy, save, or upload","annotations":0})");
    s.selection = Rect{1.5, 2, 30, 40};
    s.annotations.push_back({});
    const json::Value v = editorStateJson(s);
    EXPECT_EQ(json::write(v["selection"]), R"({"x":1.5,"y":2,"width":30,"height":40})");
    EXPECT_EQ(v["annotations"].asNumber(), 1);
}

}  // namespace
}  // namespace kb::views::capture
