/*
 * Undo, redo and clear over the editor state: undo moves the document's last annotation onto the
 * redo stack, and redo appends the popped one back.
 */
#include "views/capture/edit/history.h"

namespace kb::views::capture {

void undoAnnotation(EditorState& s) {
    if (auto removed = s.document.removeLast()) s.redo.push(std::move(*removed));
    s.document.clearChoice();
    s.status = "Last annotation removed";
}

bool redoAnnotation(EditorState& s) {
    auto restored = s.redo.pop();
    if (!restored) return false;
    s.document.append(std::move(*restored));
    s.status = "Annotation restored";
    return true;
}

void clearEditor(EditorState& s) {
    clearEdits(s);
    s.status = "Editor cleared. Select a new area";
}

}  // namespace kb::views::capture
