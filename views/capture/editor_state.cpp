/*
 * Whole-state transitions of the capture editor. beginCapture, loadCapture, resetEditor and
 * clearEdits reset the session and the edits at each stage of a capture. selectTool and
 * applyStandingRule switch tools and colours. editorStateJson snapshots the entire state as one
 * JSON object. loadCapture and resetEditor both go through clearEdits, so the tool returns to Crop
 * with red.
 */
#include "views/capture/editor_state.h"

#include "views/capture/model/annotation_json.h"
#include "views/capture/tools/tool_table.h"

namespace kb::views::capture {

void clearEdits(EditorState& s) {
    s.selection.reset();
    s.document.clear();
    s.redo.clear();
    s.drag.reset();
    s.textEditor.reset();
    // Only tool and colour are reset; stroke width, shape kind, line style and font size are kept.
    s.tools.tool = Tool::Crop;
    s.tools.style.color = kRed;
}

namespace {
std::string_view textKindName(TextKind kind) {
    return kind == TextKind::Callout ? "callout" : "text";
}
}  // namespace

void resetEditor(EditorState& s) {
    s.session.captureImage.reset();
    s.session.naturalSize.reset();
    s.session.overlayActive = false;
    s.session.overlayShown = false;
    s.session.imageLoaded = false;
    clearEdits(s);
}

void beginCapture(EditorState& s) {
    s.session.cancelRequested = false;
    // While busy is set, the press handlers in EditorController and annotation_edits return false.
    s.session.busy = true;
    s.session.overlayActive = true;
    s.session.captureImage.reset();
    s.session.naturalSize.reset();
    s.session.imageLoaded = false;
    // Edits are cleared one by one instead of through clearEdits, so the tool, colour and any open
    // text editor are left untouched.
    s.selection.reset();
    s.document.clear();
    s.redo.clear();
    s.drag.reset();
    s.status = "Capturing display";
}

void loadCapture(EditorState& s, CapturedFrame image, const std::string& label,
                 std::optional<Size> naturalSize) {
    s.session.captureImage = std::move(image);
    s.session.naturalSize = naturalSize;
    s.session.overlayActive = true;
    s.session.imageLoaded = false;
    clearEdits(s);
    s.status = label + ". Select crop, copy, save, or upload";
}

void selectTool(EditorState& s, Tool tool) {
    const Tool previous = s.tools.tool;
    s.tools.tool = tool;
    s.tools.paletteOpen = false;
    // Switching to a different drawing tool picks its default colour. Reselecting the same tool
    // keeps a colour the user chose, and choosing Crop never changes it.
    if (tool != Tool::Crop && tool != previous) s.tools.style.color = defaultColor(tool);
}

bool applyStandingRule(EditorState& s) {
    // Once a valid selection exists while the editor is idle on Crop with the overlay active, it
    // switches itself to the Rectangle tool in red; the return tells the caller whether it
    // switched.
    if (!s.session.overlayActive || s.drag || s.tools.tool != Tool::Crop ||
        !isValidSelection(s.selection))
        return false;
    s.tools.tool = Tool::Rectangle;
    s.tools.style.color = kRed;
    s.status = kAreaSelectedStatus;
    return true;
}

json::Value editorStateJson(const EditorState& s) {
    const CaptureSession& session = s.session;
    json::Value naturalSize;
    // Absent optionals become a default-constructed json::Value, so each key appears in the object
    // whether or not it is set.
    if (session.naturalSize) {
        naturalSize = json::Value::object(
            {{"width", session.naturalSize->width}, {"height", session.naturalSize->height}});
    }
    const Style& style = s.tools.style;
    json::Value::Array annotations;
    // Committed annotations are listed in document order; the draft is reported under its own key.
    for (const Annotation& a : s.document.annotations()) annotations.push_back(annotationJson(a));
    json::Value textEditor;
    if (s.textEditor) {
        textEditor = json::Value::object({{"x", s.textEditor->at.x},
                                          {"y", s.textEditor->at.y},
                                          {"value", s.textEditor->value},
                                          {"kind", textKindName(s.textEditor->kind)}});
    }
    const Document& doc = s.document;
    return json::Value::object(
        {{"overlayActive", session.overlayActive},
         {"imageLoaded", session.imageLoaded},
         {"busy", session.busy},
         {"selection", s.selection ? rectJson(*s.selection) : json::Value()},
         {"naturalSize", std::move(naturalSize)},
         {"tool", toolName(s.tools.tool)},
         {"color", style.color.hex()},
         {"status", s.status},
         {"strokeWidth", style.strokeWidth},
         {"shapeKind", shapeKindName(style.shapeKind)},
         {"lineStyle", lineStyleName(style.lineStyle)},
         {"fontSize", style.fontSize},
         {"annotations", std::move(annotations)},
         {"draft", doc.draft() ? annotationJson(*doc.draft()) : json::Value()},
         {"selectedId", doc.selectedId() ? json::Value(*doc.selectedId()) : json::Value()},
         {"nextMarkerNumber", doc.nextMarkerNumber()},
         {"redoDepth", s.redo.depth()},
         {"textEditor", std::move(textEditor)},
         {"busyAction", session.busyAction
                            ? json::Value(std::string(actionName(*session.busyAction)))
                            : json::Value()}});
}

}  // namespace kb::views::capture
