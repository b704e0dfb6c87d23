#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "codec/result.h"
#include "protocol/records.h"

namespace kb::services {

struct SaveDialogOptions {
    std::string title;
    std::string filterName;
    std::string filterExtension;  // without the dot
    std::string fileName;
};

// The native save-file dialog; the shell provides it. No start folder, no owner.
class SaveDialog {
  public:
    virtual ~SaveDialog() = default;
    // Waits until the dialog closes: the chosen path, or nullopt when cancelled.
    virtual std::optional<std::filesystem::path> askPath(const SaveDialogOptions& options) = 0;
};

inline constexpr std::string_view kSaveDialogTitle = "Save Kestrelbay capture";

// home / Pictures / Kestrelbay
std::filesystem::path quickSaveFolder(const std::filesystem::path& home);

// Decodes the data URL, asks the dialog and writes the bytes to the path exactly as
// the dialog gave it. A cancelled dialog answers nullopt and writes nothing.
Result<std::optional<SavedCapture>> saveCaptureToDisk(SaveDialog& dialog, std::string_view dataUrl,
                                                      std::string_view suggestedName);

// Writes into the quick-save folder under the home folder, creating the folders and
// replacing a file of the same name.
Result<SavedCapture> saveCaptureQuick(std::string_view dataUrl, std::string_view suggestedName);

}  // namespace kb::services
