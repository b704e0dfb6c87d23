#pragma once

#include "views/capture/editor_state.h"

namespace kb::views::capture {

// Removes the last committed annotation (moves and resizes are not undone) and keeps
// it for redo. Marker numbers are not given back.
void undoAnnotation(EditorState& state);

// Brings back what undo removed, latest first. Returns whether there was anything.
bool redoAnnotation(EditorState& state);

// The Clear action: clearEdits, and the status says so.
void clearEditor(EditorState& state);

}  // namespace kb::views::capture
