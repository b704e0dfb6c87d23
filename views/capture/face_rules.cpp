/*
 * Decides from the editor state alone which parts of the capture face are drawn and what the hint
 * says.
 */
#include "views/capture/face_rules.h"

namespace kb::views::capture {

FaceParts faceParts(const EditorState& s) {
    FaceParts parts;
    if (!s.session.overlayActive) return parts;
    const bool valid = isValidSelection(s.selection);
    parts.stage = true;
    // Shade only without any selection; a too-small selection still shows its box and the hint,
    // but no label or handles.
    parts.shade = !s.selection;
    parts.selectionBox = s.selection.has_value();
    parts.sizeLabel = valid;
    parts.handles = valid;
    parts.hint = !valid;
    return parts;
}

std::optional<HintText> hintText(const EditorState& s) {
    if (!faceParts(s).hint) return std::nullopt;
    if (s.session.captureImage) {
        return HintText{"Drag to select area",
                        "Esc cancels. Print Screen, Ctrl+Shift+5, or Alt+Shift+D captures again."};
    }
    return HintText{"Preparing capture", "Kestrelbay is getting the screenshot ready."};
}

}  // namespace kb::views::capture
