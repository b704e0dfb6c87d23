/*
 * Writes a capture given as a data URL to disk, either at a path chosen in a save dialog or under
 * a fixed folder in the home folder. Both routes decode the data URL first, so bad data fails
 * before any dialog opens or folder is created. The suggested name is cleaned in both.
 */
#include "services/saving.h"

#include <system_error>

#include "codec/data_url.h"
#include "services/clean_file_name.h"
#include "services/platform.h"

namespace kb::services {

std::filesystem::path quickSaveFolder(const std::filesystem::path& home) {
    return home / "Pictures" / "Kestrelbay";
}

Result<std::optional<SavedCapture>> saveCaptureToDisk(SaveDialog& dialog, std::string_view dataUrl,
                                                      std::string_view suggestedName) {
    auto bytes = data_url::decode(dataUrl);
    if (!bytes) return std::move(bytes).takeError();

    const SaveDialogOptions options{std::string(kSaveDialogTitle), "PNG image", "png",
                                    cleanFileName(suggestedName)};
    // This blocks until the dialog closes. A cancel gives an empty optional rather than an error,
    // so callers can tell "nothing chosen" from a failure.
    std::optional<std::filesystem::path> chosen = dialog.askPath(options);
    if (!chosen) return std::optional<SavedCapture>();

    if (Status written = platform::replaceWholeFile(*chosen, *bytes); !written)
        return std::move(written).takeError();
    return std::optional<SavedCapture>(SavedCapture{platform::pathText(*chosen)});
}

Result<SavedCapture> saveCaptureQuick(std::string_view dataUrl, std::string_view suggestedName) {
    auto bytes = data_url::decode(dataUrl);
    if (!bytes) return std::move(bytes).takeError();
    const std::string fileName = cleanFileName(suggestedName);

    auto home = platform::homeFolder();
    if (!home) return std::move(home).takeError();
    const std::filesystem::path folder = quickSaveFolder(*home);
    std::error_code error;
    // The error_code overload does not throw, and a folder that already exists is not an error.
    std::filesystem::create_directories(folder, error);
    if (error)
        return fail("Could not create " + platform::pathText(folder) + ": " + error.message());

    // The cleaned name is converted with pathFromText before joining, so it takes the same path
    // encoding as the folder.
    const std::filesystem::path file = folder / platform::pathFromText(fileName);
    if (Status written = platform::replaceWholeFile(file, *bytes); !written)
        return std::move(written).takeError();
    return SavedCapture{platform::pathText(file)};
}

}  // namespace kb::services
