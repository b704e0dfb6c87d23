#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "protocol/update_route.h"
#include "services/process_launcher.h"
#include "services/updater.h"

namespace kb::services {

inline constexpr std::string_view kUpdatedByPackageManager =
    "Kestrelbay is updated by the system's package manager";

// The self-update of a copy that a package installed: every request is refused before
// anything is downloaded, written or started, since the package manager owns the
// program's files and would not know of a replacement.
class PackageManagedUpdater final : public Updater {
  public:
    Result<SavedCapture> downloadAndStartUpdate(const UpdateRequest& request,
                                                const UpdateObserver& observer = {}) override;
};

// The updater for a copy on `route`: this platform's back-end, trusting downloads under
// `allowedPrefix` only, or the refusing one.
std::unique_ptr<Updater> makeUpdaterFor(UpdateRoute route, ProcessLauncher& launcher,
                                        std::string allowedPrefix);

}  // namespace kb::services
