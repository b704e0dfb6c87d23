#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "codec/image.h"
#include "codec/json.h"
#include "views/capture/capture_command.h"
#include "views/capture/geometry.h"
#include "views/capture/model/annotation.h"
#include "views/capture/model/document.h"
#include "views/capture/model/style.h"

namespace kb::views::capture {

// The capture's lifecycle: what is being edited and whether a capture or an action runs.
struct CaptureSession {
    // The captured frame, shared with the picture on the stage; exports start from it.
    std::optional<CapturedFrame> captureImage;
    std::optional<Size> naturalSize;
    bool overlayActive = false;  // a capture is open: the stage is shown, the keys are live
    bool imageLoaded = false;
    bool overlayShown = false;  // the overlay was switched on for this capture
    bool busy = false;
    std::optional<CaptureAction> busyAction;
    std::uint64_t displayIndex = 0;
    bool nativeCaptureAvailable = false;
    bool cancelRequested = false;  // read when the capture command returns
};

// The pointer gesture in progress; each press that starts one holds the pointer.
struct DrawGesture {  // a new selection (crop) or a new annotation from its press point
    Point start;
};
struct SelectionResize {
    Handle handle = Handle::NW;
    Rect initialRect;
};
struct AnnotationMove {
    std::string annotationId;
    Point start;  // not kept inside the selection
    Annotation initial;
};
struct AnnotationResize {
    std::string annotationId;
    Handle handle = Handle::NW;
    Annotation initial;
};
using DragState = std::variant<DrawGesture, SelectionResize, AnnotationMove, AnnotationResize>;

enum class TextKind { Text, Callout };
struct TextEditorState {
    Point at;  // the anchor: left edge and vertical middle of the field
    std::string value;
    TextKind kind = TextKind::Text;
};

// The one editor record of the capture view; each capture starts and ends with a reset.
struct EditorState {
    CaptureSession session;
    std::optional<Rect> selection;
    std::optional<DragState> drag;
    ToolState tools;
    Document document;
    RedoList redo;
    std::optional<TextEditorState> textEditor;
    std::string status = "Ready";
};

inline constexpr const char* kAreaSelectedStatus =
    "Area selected. Add annotations, save, or upload";

// Back to selecting an area: no selection, no annotations, nothing being drawn or typed,
// the red crop tool. Leaves the status alone.
void clearEdits(EditorState& state);

// Leaves the status alone and calls nothing; with overlayActive false the face is empty.
void resetEditor(EditorState& state);

// The state a capture start sets before anything is called (the hint reads "Preparing capture").
void beginCapture(EditorState& state);

// A picture to edit: label is e.g. "Captured display 1". Style choices other than the
// colour last for the life of the view.
void loadCapture(EditorState& state, CapturedFrame image, const std::string& label,
                 std::optional<Size> naturalSize);

// Changing to another tool resets the colour to its default; the active tool keeps it.
void selectTool(EditorState& state, Tool tool);

// The crop tool never stays active under a valid selection. Returns whether it acted.
bool applyStandingRule(EditorState& state);

// What the control socket shows of the editor.
json::Value editorStateJson(const EditorState& state);

}  // namespace kb::views::capture
