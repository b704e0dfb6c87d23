#pragma once

#include <string_view>

#include "views/capture/editor_state.h"

namespace kb::views::capture {

// Choosing, moving and resizing committed annotations. Points are stage points; each
// press returns whether it started a gesture (which then holds the pointer).

// A press on an annotation, whatever the tool: it becomes the chosen one and starts
// moving from p.
bool pressAnnotation(EditorState& state, std::string_view id, Point p);

// A press on one of the chosen rectangle-kind annotation's handles.
bool pressAnnotationHandle(EditorState& state, Handle handle);

// One step of the move or resize in progress: the annotation is remade from its copy
// at the press and kept inside the selection. Returns whether it changed.
bool dragAnnotation(EditorState& state, Point p);

void releaseAnnotation(EditorState& state);

}  // namespace kb::views::capture
