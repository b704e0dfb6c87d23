/*
 * Picks the updater by install route. A package install gets PackageManagedUpdater, which fails
 * each request at once with a fixed message. Every other route gets the platform updater, limited
 * to the given prefix.
 */
#include "services/update_routes.h"

namespace kb::services {

Result<SavedCapture> PackageManagedUpdater::downloadAndStartUpdate(const UpdateRequest&,
                                                                   const UpdateObserver&) {
    return fail(std::string(kUpdatedByPackageManager));
}

std::unique_ptr<Updater> makeUpdaterFor(UpdateRoute route, ProcessLauncher& launcher,
                                        std::string allowedPrefix) {
    if (route == UpdateRoute::PackageManager) return std::make_unique<PackageManagedUpdater>();
    return makePlatformUpdater(launcher, std::move(allowedPrefix));
}

}  // namespace kb::services
