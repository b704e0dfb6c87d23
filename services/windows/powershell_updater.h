#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "services/process_launcher.h"
#include "services/updater.h"

namespace kb::services {

struct PowerShellUpdaterOptions {
    // The trusted download prefix, fixed at build time.
    std::string allowedPrefix;
    // Unset: the user's temporary folder.
    std::optional<std::filesystem::path> folder;
};

// The Windows self-update: one PowerShell script downloads, checks and starts the
// installer; the program checks the address first and reads the script's exit code.
class PowerShellUpdater final : public Updater {
  public:
    PowerShellUpdater(ProcessLauncher& launcher, PowerShellUpdaterOptions options)
        : launcher_(launcher), options_(std::move(options)) {}

    // The script gives no progress and cannot be stopped half way: `cancelled` is asked
    // once, before it starts.
    Result<SavedCapture> downloadAndStartUpdate(const UpdateRequest& request,
                                                const UpdateObserver& observer = {}) override;

  private:
    ProcessLauncher& launcher_;
    PowerShellUpdaterOptions options_;
};

}  // namespace kb::services
