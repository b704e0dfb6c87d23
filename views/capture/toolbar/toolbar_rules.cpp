/*
 * Places the toolbar beside the selection and decides when the toolbar and each of its buttons can
 * be used, all from the editor state and plain geometry.
 */
#include "views/capture/toolbar/toolbar_rules.h"

#include <algorithm>

namespace kb::views::capture {

namespace {
constexpr double kMargin = 10;
}  // namespace

Point toolbarPosition(const Rect& s, Size window) {
    const double w = window.width > 0 ? window.width : 1280;
    const double h = window.height > 0 ? window.height : 720;
    // The toolbar is right-aligned with the selection when left alignment would pass the right
    // margin. In a 1280 px window, a selection at x 800 that is 300 wide gives 800 + 610 > 1270,
    // so left = 490.
    double left = s.x + kToolbarWidth <= w - kMargin ? s.x : s.x + s.width - kToolbarWidth;
    // The max keeps the clamp range valid in a window narrower than the toolbar plus its margins.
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

bool buttonEnabled(const EditorState& state, const Command& command) {
    // All capture actions are off while the session is busy.
    if (std::holds_alternative<CaptureAction>(command)) return !state.session.busy;
    switch (std::get<EditorCommand>(command)) {
        case EditorCommand::Undo:
            return !state.document.empty();
        case EditorCommand::Clear:
            return !state.document.empty() || state.selection.has_value();
        case EditorCommand::Cancel:
            return true;
        case EditorCommand::Redo:
        case EditorCommand::Nudge:
            return false;  // keys only
    }
    return false;
}

}  // namespace kb::views::capture
