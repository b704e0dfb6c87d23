#pragma once

#include <optional>
#include <string_view>

namespace kb {

// How this copy of the program gets a newer release.
enum class UpdateRoute {
    // It downloads, checks and starts the new release itself.
    SelfUpdate,
    // A package installed it, so the system's package manager updates it; replacing its
    // files from inside would fight the package manager.
    PackageManager,
};

enum class HostSystem { Linux, Windows };

// Windows copies run the vendor's installer. On Linux only an AppImage can replace
// itself: its runtime names the AppImage file in APPIMAGE (`appImage`, absent or empty
// otherwise). Every other Linux copy (a .deb, a distribution package, a build tree) is
// left to the package manager.
UpdateRoute updateRouteFor(HostSystem system, std::optional<std::string_view> appImage);

// The route of the running program: this build's system and its APPIMAGE variable.
UpdateRoute thisProgramsUpdateRoute();

}  // namespace kb
