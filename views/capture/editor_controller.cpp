/*
 * Dispatches pointer, text and style input onto the shared EditorState. Presses decide which
 * gesture begins and store it in state.drag. movePointer and releasePointer then route by the kind
 * of drag held. Tool presses go to the per-tool controller, whose results become drafts, placed
 * markers or an inline text editor. An open text editor is committed before any press on an
 * annotation or handle.
 */
#include "views/capture/editor_controller.h"

#include <algorithm>

#include "views/capture/edit/annotation_edits.h"
#include "views/capture/edit/history.h"
#include "views/capture/selection_input.h"
#include "views/capture/tools/click_tools.h"
#include "views/capture/tools/tool_table.h"

namespace kb::views::capture {

namespace {
bool drawingAnnotation(const EditorState& s) {
    // Excludes Crop, so a draw gesture under the Crop tool is never routed to drawTo or
    // finishDrawing.
    return s.drag && std::holds_alternative<DrawGesture>(*s.drag) && s.tools.tool != Tool::Crop;
}
}  // namespace

Point EditorController::keptInside(Point p) const {
    // Without a valid selection points pass through unchanged; e.g. (250, 40) against a selection
    // at (100, 50) sized 100x100 becomes (200, 50).
    if (!isValidSelection(s_.selection)) return p;
    const Rect& r = *s_.selection;
    return {std::clamp(p.x, r.x, r.x + r.width), std::clamp(p.y, r.y, r.y + r.height)};
}

void EditorController::commitOpenText() {
    if (s_.textEditor) commitText();
}

bool EditorController::pressStage(Point p) {
    if (!s_.session.captureImage || s_.session.busy) return false;
    if (s_.textEditor) {
        commitText();  // and nothing else
        return false;
    }
    switch (capture::pressStage(s_, p)) {
        case StagePress::Ignored:
            return false;
        case StagePress::Selecting:
            return true;
        case StagePress::ToolsTakeOver:
            pressWithTool(p);
            // A tool press that only placed a marker or opened the text editor leaves no draw
            // gesture, so the pointer is not held.
            return drawingAnnotation(s_);
    }
    return false;
}

void EditorController::pressWithTool(Point pressed) {
    // The press is pinned into the selection before the tool sees it, so drafts start inside.
    const Point p = keptInside(pressed);
    s_.document.clearChoice();
    const Tool tool = s_.tools.tool;
    ToolPress result =
        toolController(tool).press(p, s_.tools.style, s_.document.nextMarkerNumber());
    if (result.opensTextEditor) {
        const bool callout = tool == Tool::Callout;
        s_.textEditor = TextEditorState{p, {}, callout ? TextKind::Callout : TextKind::Text};
        s_.document.clearDraft();
        s_.drag.reset();
        s_.status = callout ? "Type callout note" : "Type text on the screenshot";
    } else if (result.placed) {
        const int number = s_.document.takeMarkerNumber();
        s_.document.commit(std::move(*result.placed));
        s_.redo.clear();
        s_.status = "Marker " + std::to_string(number) + " added";
    } else if (result.draft) {
        s_.drag = DrawGesture{p};
        s_.document.setDraft(std::move(*result.draft));
    }
}

bool EditorController::pressAnnotation(std::string_view id, Point p) {
    if (s_.session.busy) return false;
    const std::string chosen(id);  // committing text may move the list
    commitOpenText();
    return capture::pressAnnotation(s_, chosen, p);
}

bool EditorController::pressSelectionHandle(Handle handle) {
    if (s_.session.busy) return false;
    commitOpenText();
    return pressHandle(s_, handle);
}

bool EditorController::pressAnnotationHandle(Handle handle) {
    if (s_.session.busy) return false;
    commitOpenText();
    return capture::pressAnnotationHandle(s_, handle);
}

void EditorController::drawTo(Point q) {
    Annotation* draft = s_.document.mutableDraft();
    if (!draft) return;
    // std::get throws if the drag is not a DrawGesture; this is reached only after
    // drawingAnnotation held in movePointer or releasePointer.
    const Point start = std::get<DrawGesture>(*s_.drag).start;
    toolController(s_.tools.tool).move(*draft, start, keptInside(q));
}

void EditorController::finishDrawing(Point q) {
    drawTo(q);
    const Annotation* draft = s_.document.mutableDraft();
    if (draft) {
        // The tool's release yields nothing when it rejects the draft, for example one too small;
        // the draft is then discarded below with no status change.
        if (auto done = toolController(s_.tools.tool).release(*draft)) {
            const Annotation& committed = s_.document.commit(std::move(*done));
            // A drawn annotation becomes chosen at once, unlike a placed marker or committed text,
            // which both leave nothing chosen.
            s_.document.choose(committed.id);
            s_.redo.clear();
            s_.status = std::string(typeLabel(committed.type())) + " added";
        }
    }
    s_.document.clearDraft();
    s_.drag.reset();
}

void EditorController::movePointer(Point p) {
    if (!s_.drag) return;
    // The drag kind chooses the handler; whatever is not a selection draw, annotation draw or
    // selection resize falls to dragAnnotation, which ignores other kinds.
    if (drawingSelection(s_))
        moveSelection(s_, p);
    else if (drawingAnnotation(s_))
        drawTo(p);
    else if (std::holds_alternative<SelectionResize>(*s_.drag))
        moveHandle(s_, p);
    else
        dragAnnotation(s_, p);
}

void EditorController::releasePointer(Point p) {
    if (!s_.drag) return;
    if (drawingSelection(s_)) {
        releaseSelection(s_, p);
    } else if (drawingAnnotation(s_)) {
        finishDrawing(p);
    } else if (std::holds_alternative<SelectionResize>(*s_.drag)) {
        // The last pointer position is applied before releasing so the final step is not lost; the
        // annotation branch below does the same.
        moveHandle(s_, p);
        releaseHandle(s_);
    } else {
        dragAnnotation(s_, p);
        releaseAnnotation(s_);
    }
}

void EditorController::setTextValue(std::string value) {
    if (s_.textEditor) s_.textEditor->value = std::move(value);
}

void EditorController::commitText() {
    if (!s_.textEditor) return;
    // Taken out first so the editor is closed whatever textAnnotation returns.
    const TextEditorState editor = std::move(*s_.textEditor);
    s_.textEditor.reset();
    const bool callout = editor.kind == TextKind::Callout;
    // textAnnotation yields nothing for text it rejects, and the edit is then reported as
    // cancelled.
    if (auto a = textAnnotation(callout, editor.at, editor.value, s_.tools.style)) {
        s_.document.commit(std::move(*a));
        s_.document.clearChoice();
        s_.redo.clear();
        s_.status = callout ? "Callout added" : "Text added";
    } else {
        s_.status = callout ? "Callout cancelled" : "Text cancelled";
    }
}

void EditorController::cancelText() {
    if (!s_.textEditor) return;
    const bool callout = s_.textEditor->kind == TextKind::Callout;
    s_.textEditor.reset();
    s_.status = callout ? "Callout cancelled" : "Text cancelled";
}

void EditorController::undo() {
    undoAnnotation(s_);
}

bool EditorController::redo() {
    return redoAnnotation(s_);
}

void EditorController::clear() {
    clearEditor(s_);
}

void EditorController::selectTool(Tool tool) {
    capture::selectTool(s_, tool);
}

void EditorController::setColor(Color color) {
    s_.tools.style.color = color;
    s_.tools.paletteOpen = false;
}

void EditorController::setPaletteOpen(bool open) {
    s_.tools.paletteOpen = open;
}

void EditorController::setStrokeWidth(int width) {
    s_.tools.style.strokeWidth = width;
}

void EditorController::setShapeKind(ShapeKind kind) {
    s_.tools.style.shapeKind = kind;
}

void EditorController::setLineStyle(LineStyle style) {
    s_.tools.style.lineStyle = style;
}

void EditorController::setFontSize(int size) {
    s_.tools.style.fontSize = size;
}

}  // namespace kb::views::capture
