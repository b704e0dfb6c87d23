#pragma once

#include "services/saving.h"

namespace kb::shell {

// Qt's save-file dialog, which hands over to the desktop's own dialog where the
// platform offers one. Modal, without owner window and without a start folder.
class QtSaveDialog final : public services::SaveDialog {
  public:
    std::optional<std::filesystem::path> askPath(
        const services::SaveDialogOptions& options) override;
};

}  // namespace kb::shell
