/*
 * Runs the gestures on committed annotations against the shared EditorState. A press records in
 * state.drag a copy of the annotation together with the press point or the handle. Each drag step
 * rebuilds the annotation from that copy, keeps it inside the selection and stores it. Release
 * drops the drag and the draft. Every stored change empties the redo stack.
 */
#include "views/capture/edit/annotation_edits.h"

#include <algorithm>

#include "views/capture/edit/annotation_handles.h"
#include "views/capture/edit/keep_inside.h"

namespace kb::views::capture {

namespace {

// Unlike keepInsideSelection, this pins a single point, so a resize pointer cannot pass the
// selection edges; e.g. x=250 against a box spanning 100..200 becomes 200.
Point clampIntoSelection(Point p, const std::optional<Rect>& selection) {
    if (!isValidSelection(selection)) return p;
    const Rect& r = *selection;
    return {std::clamp(p.x, r.x, r.x + r.width), std::clamp(p.y, r.y, r.y + r.height)};
}

// A move or resize step replaces the annotation; it counts as an edit for redo.
bool store(EditorState& s, const Annotation& a) {
    const Annotation* current = s.document.find(a.id);
    // A step that changes nothing leaves redo intact and reports no change.
    if (!current || *current == a) return false;
    s.document.replace(a);
    s.redo.clear();
    return true;
}

}  // namespace

bool pressAnnotation(EditorState& s, std::string_view id, Point p) {
    if (s.session.busy) return false;
    const Annotation* a = s.document.find(id);
    if (!a) return false;
    s.document.choose(a->id);
    s.document.clearDraft();
    s.drag = AnnotationMove{a->id, p, *a};
    return true;
}

bool pressAnnotationHandle(EditorState& s, Handle handle) {
    if (s.session.busy) return false;
    const Annotation* a = s.document.chosen();
    if (!a || !rectOf(*a)) return false;
    s.document.clearDraft();
    s.drag = AnnotationResize{a->id, handle, *a};
    return true;
}

bool dragAnnotation(EditorState& s, Point p) {
    if (!s.drag) return false;
    if (const auto* move = std::get_if<AnnotationMove>(&*s.drag)) {
        // Offsets are measured from the press point against the copy taken at the press, not from
        // the previous step, so clamping at an edge does not accumulate.
        const Annotation moved = shifted(move->initial, p.x - move->start.x, p.y - move->start.y);
        return store(s, keepInsideSelection(moved, s.selection));
    }
    if (const auto* resize = std::get_if<AnnotationResize>(&*s.drag)) {
        const Point pointer = clampIntoSelection(p, s.selection);
        const Annotation resized = resizedByHandle(resize->initial, resize->handle, pointer);
        return store(s, keepInsideSelection(resized, s.selection));
    }
    return false;
}

void releaseAnnotation(EditorState& s) {
    if (s.drag && (std::holds_alternative<AnnotationMove>(*s.drag) ||
                   std::holds_alternative<AnnotationResize>(*s.drag))) {
        s.drag.reset();
        s.document.clearDraft();
    }
}

}  // namespace kb::views::capture
