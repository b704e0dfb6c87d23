/*
 * Builds the update status texts and installs a newer release known to the session's state. A copy
 * that a package manager installed opens the download page. Any other copy marks the state as
 * installing, reports the start with the session's connection, and asks the shell to download and
 * start the installer using the release's checksum and size; the status then tells the outcome.
 */
#include "views/common/update_operations.h"

#include <QPointer>

#include "kestrelbay/build_config.h"
#include "shell_client/shell_client.h"
#include "views/common/view_session.h"

namespace kb::views {

namespace update_status {
std::string available(std::string_view version) {
    return "Update v" + std::string(version) + " is available";
}
std::string upToDate() {
    // The product name and version come from the build configuration.
    return std::string(config::kProductName) + " v" + std::string(config::kVersion) +
           " is up to date";
}
std::string downloading(std::string_view version) {
    return "Downloading v" + std::string(version);
}
}  // namespace update_status

GuardedTask installUpdate(ViewSession& session) {
    ViewState& state = session.state();
    if (!state.newerRelease() || state.installing()) co_return;
    // A copy, so later changes to the state during the awaits below do not alter the release being
    // installed.
    const ReleaseInfo release = *state.newerRelease();
    // This route sets no installing flag and sends no event.
    if (session.updateRoute() == UpdateRoute::PackageManager) {
        // Opening a page fails silently.
        (void)co_await session.shell().openExternalUrl(std::string(config::kDownloadPageUrl));
        state.setStatus(std::string(update_status::kUpdatedByPackageManager));
        co_return;
    }

    // Set before the first await, so a second call returns at the guard above while this one is
    // waiting.
    state.setInstalling(true);
    state.setStatus(update_status::downloading(release.version));
    const Connection connection = co_await session.requestConnection();
    json::Value metadata(json::Value::Object{});
    metadata.set("targetVersion", release.version);
    // Awaited so that the event is sent before the shell is asked to start the installer, after
    // which the program may end.
    co_await session.analytics().sendDesktopEvent("update_install_started", connection,
                                                  std::move(metadata));

    auto started = co_await session.shell().downloadAndStartUpdate(
        release.downloadUrl, release.version, release.sha256, release.size);
    state.setStatus(
        std::string(started ? update_status::kInstallerStarted : update_status::kInstallFailed));
    // Cleared whichever way the start went.
    state.setInstalling(false);
}

}  // namespace kb::views
