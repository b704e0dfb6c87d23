#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/json.h"
#include "views/capture/annotation.h"
#include "views/capture/geometry.h"
#include "views/capture/tools.h"

namespace kb::views::capture {

enum class DragMode { Draw, Resize, MoveAnnotation, ResizeAnnotation };

// Every member has an initializer, so a designated initializer may leave any of them out.
struct DragState {
    DragMode mode = DragMode::Draw;
    Point start{};               // draw, move-annotation
    Handle handle = Handle::NW;  // resize, resize-annotation
    Rect initialRect{};          // resize
    std::string annotationId{};  // move-annotation, resize-annotation
    std::optional<Annotation> initialAnnotation{};
};

struct TextEditorState {
    double x = 0;
    double y = 0;
    std::string value;
    Tool kind = Tool::Text;
};

enum class BusyAction { Upload, SaveAs, QuickSave, Copy };

// The one editor record of the capture view; each capture starts and ends with a reset.
struct EditorState {
    std::optional<std::string> captureImage;  // PNG data URL
    std::optional<Size> naturalSize;
    bool overlayActive = false;
    bool imageLoaded = false;
    std::optional<Rect> selection;
    std::optional<DragState> drag;
    std::optional<Annotation> draft;
    std::vector<Annotation> annotations;
    Tool tool = Tool::Crop;
    std::optional<TextEditorState> textEditor;
    std::string color{kRed};
    int strokeWidth = 2;
    std::string shapeKind = "rectangle";
    std::string lineStyle = "arrow";
    int fontSize = 14;
    bool paletteOpen = false;
    std::optional<std::string> selectedId;
    int nextMarkerNumber = 1;
    bool busy = false;
    std::optional<BusyAction> busyAction;
    std::string status = "Ready";
    std::uint64_t displayIndex = 0;
    bool nativeCaptureAvailable = false;
    bool cancelRequested = false;
    bool overlayShown = false;
};

inline constexpr const char* kAreaSelectedStatus =
    "Area selected. Add annotations, save, or upload";

// Leaves the status alone and calls nothing; with overlayActive false the face is empty.
void resetEditor(EditorState& state);

// The state a capture start sets before anything is called (the hint reads "Preparing capture").
void beginCapture(EditorState& state);

// A picture to edit: label is e.g. "Captured display 1". Style choices other than the
// colour last for the life of the view.
void loadCapture(EditorState& state, std::string image, const std::string& label,
                 std::optional<Size> naturalSize);

// Changing to another tool resets the colour to its default; the active tool keeps it.
void selectTool(EditorState& state, Tool tool);

// The crop tool never stays active under a valid selection. Returns whether it acted.
bool applyStandingRule(EditorState& state);

// What the control socket shows of the editor.
json::Value editorStateJson(const EditorState& state);

}  // namespace kb::views::capture
