/*
 * Pointer rules for drawing and resizing the capture's selection, working directly on EditorState.
 * pressStage decides what a press on the stage means. A crop press starts a DrawGesture, which
 * moveSelection and releaseSelection follow. pressHandle starts a SelectionResize, which
 * moveHandle and releaseHandle follow. Both gestures live in state.drag, and each move and release
 * function checks which gesture is held before it acts.
 */
#include "views/capture/selection_input.h"

namespace kb::views::capture {

namespace {
bool contains(const Rect& r, Point p) {
    // Edges count as inside.
    return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}
}  // namespace

bool drawingSelection(const EditorState& s) {
    return s.drag && std::holds_alternative<DrawGesture>(*s.drag) && s.tools.tool == Tool::Crop;
}

StagePress pressStage(EditorState& s, Point p) {
    if (!s.session.captureImage || s.session.busy) return StagePress::Ignored;
    const bool valid = isValidSelection(s.selection);
    const Tool tool = s.tools.tool;
    // A crop press over a valid selection does not start a new one: it only switches to the
    // Rectangle tool and sets the status.
    if (tool == Tool::Crop && valid) {
        selectTool(s, Tool::Rectangle);
        s.status = "Area selected. Use handles to resize it, or add annotations inside it.";
        return StagePress::Ignored;
    }
    // With an annotation tool, a press outside a valid selection only clears the choice and tells
    // where annotations go.
    if (tool != Tool::Crop && valid && !contains(*s.selection, p)) {
        s.document.clearChoice();
        s.status = "Add annotations inside the selected area";
        return StagePress::Ignored;
    }
    if (tool != Tool::Crop) return StagePress::ToolsTakeOver;
    s.drag = DrawGesture{p};
    // The selection starts empty at the press point and grows through spanRect as the pointer
    // moves.
    s.selection = Rect{p.x, p.y, 0, 0};
    return StagePress::Selecting;
}

void moveSelection(EditorState& s, Point p) {
    if (drawingSelection(s)) s.selection = spanRect(std::get<DrawGesture>(*s.drag).start, p);
}

bool releaseSelection(EditorState& s, Point p) {
    if (!drawingSelection(s)) return false;
    s.selection = spanRect(std::get<DrawGesture>(*s.drag).start, p);
    s.document.clearDraft();
    s.drag.reset();
    // If the drawn rect is not a valid selection, the crop tool stays on and the status is left as
    // it was.
    if (isValidSelection(s.selection)) {
        selectTool(s, Tool::Rectangle);
        s.status = kAreaSelectedStatus;
    }
    return true;
}

bool pressHandle(EditorState& s, Handle handle) {
    if (s.session.busy || !s.selection) return false;
    // The rect at the press is kept, so each move resizes from it instead of from the last result.
    s.drag = SelectionResize{handle, *s.selection};
    s.document.clearDraft();
    s.document.clearChoice();
    // The tool is set to Crop directly here; releaseHandle hands over to Rectangle again.
    s.tools.tool = Tool::Crop;
    return true;
}

void moveHandle(EditorState& s, Point p) {
    if (!s.drag) return;
    if (const auto* resize = std::get_if<SelectionResize>(&*s.drag))
        s.selection = resizeByHandle(resize->initialRect, resize->handle, p);
}

void releaseHandle(EditorState& s) {
    if (!s.drag || !std::holds_alternative<SelectionResize>(*s.drag)) return;
    s.drag.reset();
    selectTool(s, Tool::Rectangle);
}

}  // namespace kb::views::capture
