/*
 * Maps each finishing action to its fixed name; a value outside the four listed yields an empty
 * view.
 */
#include "views/capture/capture_command.h"

namespace kb::views::capture {

std::string_view actionName(CaptureAction action) {
    switch (action) {
        case CaptureAction::Copy:
            return "copy";
        case CaptureAction::QuickSave:
            return "quick-save";
        case CaptureAction::SaveAs:
            return "save-as";
        case CaptureAction::Upload:
            return "upload";
    }
    return {};
}

}  // namespace kb::views::capture
