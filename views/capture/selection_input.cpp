#include "views/capture/selection_input.h"

namespace kb::views::capture {

namespace {
bool contains(const Rect& r, Point p) {
    return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}
bool drawingSelection(const EditorState& s) {
    return s.drag && s.drag->mode == DragMode::Draw && s.tool == Tool::Crop;
}
}  // namespace

bool pressStage(EditorState& s, Point p) {
    if (!s.captureImage || s.busy) return false;
    if (s.textEditor) {
        // The text tools commit here once they exist; a press never does more.
        return false;
    }
    const bool valid = isValidSelection(s.selection);
    if (s.tool == Tool::Crop && valid) {
        selectTool(s, Tool::Rectangle);
        s.status = "Area selected. Use handles to resize it, or add annotations inside it.";
        return false;
    }
    if (s.tool != Tool::Crop && valid && !contains(*s.selection, p)) {
        s.selectedId.reset();
        s.status = "Add annotations inside the selected area";
        return false;
    }
    if (s.tool != Tool::Crop) return false;  // annotation tools take over here
    s.drag = DragState{.mode = DragMode::Draw, .start = p};
    s.selection = Rect{p.x, p.y, 0, 0};
    return true;
}

void moveStage(EditorState& s, Point p) {
    if (drawingSelection(s)) s.selection = spanRect(s.drag->start, p);
}

void releaseStage(EditorState& s, Point p) {
    if (!drawingSelection(s)) return;
    s.selection = spanRect(s.drag->start, p);
    s.draft.reset();
    s.drag.reset();
    if (isValidSelection(s.selection)) {
        selectTool(s, Tool::Rectangle);
        s.status = kAreaSelectedStatus;
    }
}

bool pressHandle(EditorState& s, Handle handle) {
    if (s.busy || !s.selection) return false;
    s.drag = DragState{.mode = DragMode::Resize, .handle = handle, .initialRect = *s.selection};
    s.draft.reset();
    s.selectedId.reset();
    s.tool = Tool::Crop;
    return true;
}

void moveHandle(EditorState& s, Point p) {
    if (s.drag && s.drag->mode == DragMode::Resize)
        s.selection = resizeByHandle(s.drag->initialRect, s.drag->handle, p);
}

void releaseHandle(EditorState& s) {
    if (!s.drag || s.drag->mode != DragMode::Resize) return;
    s.drag.reset();
    selectTool(s, Tool::Rectangle);
}

}  // namespace kb::views::capture
