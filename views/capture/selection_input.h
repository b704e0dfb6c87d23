#pragma once

#include "views/capture/editor_state.h"

namespace kb::views::capture {

// Pointer rules of the stage and the selection handles. Points are already stage points.

enum class StagePress {
    Ignored,       // no picture, busy, or settled by the press itself (see pressStage)
    Selecting,     // a new selection started: the pointer is held until release
    ToolsTakeOver  // an annotation tool acts at the press point
};

// The stage's tests in order, for a press while no text editor is open.
StagePress pressStage(EditorState& state, Point p);
// The selection being drawn follows the pointer.
void moveSelection(EditorState& state, Point p);
// Release or a cancelled pointer; returns whether a selection gesture ended.
bool releaseSelection(EditorState& state, Point p);

bool pressHandle(EditorState& state, Handle handle);
void moveHandle(EditorState& state, Point p);
void releaseHandle(EditorState& state);

// Whether a new selection is being drawn (a draw gesture of the crop tool).
bool drawingSelection(const EditorState& state);

}  // namespace kb::views::capture
