#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "services/process_launcher.h"
#include "services/updater.h"

namespace kb::services {

struct AppImageUpdaterOptions {
    // The trusted download prefix, fixed at build time.
    std::string allowedPrefix;
    // Unset: the user's temporary folder.
    std::optional<std::filesystem::path> folder;
};

// The Linux self-update: downloads the AppImage itself into the partial file (redirects
// only within the trusted prefix's origin, no more bytes than the release's size or the
// download limit), checks its size and, when a hash is given, its SHA-256, and only then
// moves it into place, marks it executable and starts it. A partial file never outlives
// the attempt.
class AppImageUpdater final : public Updater {
  public:
    AppImageUpdater(ProcessLauncher& launcher, AppImageUpdaterOptions options)
        : launcher_(launcher), options_(std::move(options)) {}

    Result<SavedCapture> downloadAndStartUpdate(const UpdateRequest& request,
                                                const UpdateObserver& observer = {}) override;

  private:
    ProcessLauncher& launcher_;
    AppImageUpdaterOptions options_;
};

// Kestrelbay_<digits>_x86_64.AppImage.
std::string appImageFileName(std::string_view versionDigits);

// The SHA-256 of `bytes` as upper-case hexadecimal.
std::string sha256Hex(std::string_view bytes);

}  // namespace kb::services
