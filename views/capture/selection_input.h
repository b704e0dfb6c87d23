#pragma once

#include "views/capture/editor_state.h"

namespace kb::views::capture {

// Pointer rules of the stage and the selection handles. Points are already stage points.
// Each returns whether the event started or belongs to a gesture (the pointer is then
// held by the pressed element until release).

bool pressStage(EditorState& state, Point p);
void moveStage(EditorState& state, Point p);
// Release or a cancelled pointer.
void releaseStage(EditorState& state, Point p);

bool pressHandle(EditorState& state, Handle handle);
void moveHandle(EditorState& state, Point p);
void releaseHandle(EditorState& state);

}  // namespace kb::views::capture
