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
        case CaptureAction::CopyText:
            return "copy-text";
        case CaptureAction::Pin:
            return "pin";
    }
    return {};
}

}  // namespace kb::views::capture
