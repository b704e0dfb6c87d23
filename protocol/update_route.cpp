/*
 * Picks how this copy updates: Windows builds always update themselves, while Linux builds do so
 * only when APPIMAGE names a non-empty path.
 */
#include "protocol/update_route.h"

#include <cstdlib>

namespace kb {

UpdateRoute updateRouteFor(HostSystem system, std::optional<std::string_view> appImage) {
    if (system == HostSystem::Windows) return UpdateRoute::SelfUpdate;
    return appImage && !appImage->empty() ? UpdateRoute::SelfUpdate : UpdateRoute::PackageManager;
}

UpdateRoute thisProgramsUpdateRoute() {
#ifdef _WIN32
    return updateRouteFor(HostSystem::Windows, std::nullopt);
#else
    // An unset APPIMAGE becomes nullopt; a set but empty value is passed on and routed to the
    // package manager.
    const char* appImage = std::getenv("APPIMAGE");
    return updateRouteFor(HostSystem::Linux,
                          appImage ? std::optional<std::string_view>(appImage) : std::nullopt);
#endif
}

}  // namespace kb
