#pragma once

#include <QCoroTask>
#include <string>
#include <string_view>

#include "views/common/guarded_task.h"

namespace kb::views {

class ViewSession;

// Status texts of the update check and the install.
namespace update_status {
inline constexpr std::string_view kCheckFailed = "Could not check for updates";
inline constexpr std::string_view kInstallerStarted =
    "Update installer started. Kestrelbay will close.";
inline constexpr std::string_view kInstallFailed = "Could not start update installer";
// Install update in a copy that a package installed.
inline constexpr std::string_view kUpdatedByPackageManager =
    "Opened the download page: your system's package manager updates Kestrelbay";
std::string available(std::string_view version);    // "Update v0.5.0 is available"
std::string upToDate();                             // "Kestrelbay v0.4.30 is up to date"
std::string downloading(std::string_view version);  // "Downloading v0.5.0"
}  // namespace update_status

// Install update: only while a newer release is known and no install runs. Reports
// update_install_started and waits for it, then has the shell download, check and start
// the installer; the shell ends the program after a success. A copy that a package
// installed opens the download page instead and leaves the update to the package
// manager.
GuardedTask installUpdate(ViewSession& session);

}  // namespace kb::views
