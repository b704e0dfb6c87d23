#include "views/capture/editor_state.h"

namespace kb::views::capture {

namespace {
void clearEdits(EditorState& s) {
    s.selection.reset();
    s.annotations.clear();
    s.draft.reset();
    s.drag.reset();
    s.textEditor.reset();
    s.selectedId.reset();
    s.tool = Tool::Crop;
    s.color = std::string(kRed);
    s.nextMarkerNumber = 1;
}
}  // namespace

void resetEditor(EditorState& s) {
    s.captureImage.reset();
    s.naturalSize.reset();
    s.overlayActive = false;
    s.overlayShown = false;
    s.imageLoaded = false;
    clearEdits(s);
}

void beginCapture(EditorState& s) {
    s.cancelRequested = false;
    s.busy = true;
    s.overlayActive = true;
    s.captureImage.reset();
    s.naturalSize.reset();
    s.imageLoaded = false;
    s.selection.reset();
    s.annotations.clear();
    s.draft.reset();
    s.drag.reset();
    s.nextMarkerNumber = 1;
    s.status = "Capturing display";
}

void loadCapture(EditorState& s, std::string image, const std::string& label,
                 std::optional<Size> naturalSize) {
    s.captureImage = std::move(image);
    s.naturalSize = naturalSize;
    s.overlayActive = true;
    s.imageLoaded = false;
    clearEdits(s);
    s.status = label + ". Select crop, copy, save, or upload";
}

void selectTool(EditorState& s, Tool tool) {
    const Tool previous = s.tool;
    s.tool = tool;
    s.paletteOpen = false;
    if (tool != Tool::Crop && tool != previous) s.color = std::string(defaultColor(tool));
}

bool applyStandingRule(EditorState& s) {
    if (!s.overlayActive || s.drag || s.tool != Tool::Crop || !isValidSelection(s.selection))
        return false;
    s.tool = Tool::Rectangle;
    s.color = std::string(kRed);
    s.status = kAreaSelectedStatus;
    return true;
}

json::Value editorStateJson(const EditorState& s) {
    json::Value selection;
    if (s.selection) {
        selection = json::Value::object({{"x", s.selection->x},
                                         {"y", s.selection->y},
                                         {"width", s.selection->width},
                                         {"height", s.selection->height}});
    }
    json::Value naturalSize;
    if (s.naturalSize) {
        naturalSize = json::Value::object(
            {{"width", s.naturalSize->width}, {"height", s.naturalSize->height}});
    }
    return json::Value::object({{"overlayActive", s.overlayActive},
                                {"imageLoaded", s.imageLoaded},
                                {"busy", s.busy},
                                {"selection", std::move(selection)},
                                {"naturalSize", std::move(naturalSize)},
                                {"tool", toolName(s.tool)},
                                {"color", s.color},
                                {"status", s.status},
                                {"annotations", s.annotations.size()}});
}

}  // namespace kb::views::capture
