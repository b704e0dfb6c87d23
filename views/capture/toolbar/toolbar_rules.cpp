#include "views/capture/toolbar/toolbar_rules.h"

#include <algorithm>

namespace kb::views::capture {

namespace {
constexpr double kMargin = 10;
}  // namespace

Point toolbarPosition(const Rect& s, Size window) {
    const double w = window.width > 0 ? window.width : 1280;
    const double h = window.height > 0 ? window.height : 720;
    double left = s.x + kToolbarWidth <= w - kMargin ? s.x : s.x + s.width - kToolbarWidth;
    left = std::clamp(left, kMargin, std::max(kMargin, w - kToolbarWidth - kMargin));

    const double below = s.y + s.height + kMargin;
    const double above = s.y - kToolbarHeight - kMargin;
    double top = below + kToolbarHeight <= h - kMargin ? below
                 : above >= kMargin                    ? above
                                                       : s.y + kMargin;
    top = std::clamp(top, kMargin, std::max(kMargin, h - kToolbarHeight - kMargin));
    return {left, top};
}

bool toolbarShown(const EditorState& state) {
    return state.session.overlayActive && isValidSelection(state.selection);
}

ToolbarEnabled toolbarEnabled(const EditorState& state) {
    const bool idle = !state.session.busy;
    const bool annotated = !state.document.empty();
    return {.undo = annotated,
            .copy = idle,
            .quickSave = idle,
            .saveAs = idle,
            .upload = idle,
            .clear = annotated || state.selection.has_value(),
            .cancel = true};
}

bool isEnabled(const ToolbarEnabled& e, ToolbarAction action) {
    switch (action) {
        case ToolbarAction::Undo:
            return e.undo;
        case ToolbarAction::Copy:
            return e.copy;
        case ToolbarAction::QuickSave:
            return e.quickSave;
        case ToolbarAction::SaveAs:
            return e.saveAs;
        case ToolbarAction::Upload:
            return e.upload;
        case ToolbarAction::Clear:
            return e.clear;
        case ToolbarAction::Cancel:
            return e.cancel;
    }
    return false;
}

}  // namespace kb::views::capture
