/*
 * Runs the Windows self-update as one PowerShell script through the process launcher. It first
 * requires the download address to pass isTrustedUpdateUrl with the allowed prefix and ".exe". On
 * success it returns the installer's path.
 */
#include "services/windows/powershell_updater.h"

#include "services/platform.h"
#include "services/powershell.h"
#include "services/windows_update_script.h"

namespace kb::services {

std::unique_ptr<Updater> makePlatformUpdater(ProcessLauncher& launcher, std::string allowedPrefix) {
    return std::make_unique<PowerShellUpdater>(
        launcher, PowerShellUpdaterOptions{std::move(allowedPrefix), {}});
}

Result<SavedCapture> PowerShellUpdater::downloadAndStartUpdate(const UpdateRequest& request,
                                                               const UpdateObserver& observer) {
    if (!isTrustedUpdateUrl(request.url, options_.allowedPrefix, ".exe"))
        return fail(std::string(kUntrustedUpdateUrl));
    // The script cannot be stopped once it runs, so an ending program starts none.
    if (observer.cancelled && observer.cancelled())
        return fail(std::string(kUpdateInstallerFailed));

    // The installer is named from the version's digits and placed in the configured folder, or
    // else in the temporary folder. The script gets a partial path to download to and the expected
    // hash from request.sha256.
    const std::filesystem::path folder = options_.folder.value_or(platform::temporaryFolder());
    const std::string installer = platform::pathText(
        folder / platform::pathFromText(installerFileName(versionDigits(request.version))));
    const std::string script = updateScript(partialDownloadPath(installer), installer, request.url,
                                            expectedHash(request.sha256));

    const ProgramCall call = powerShellRun(script);
    auto outcome = launcher_.run(call.program, call.arguments, {});
    if (!outcome) return std::move(outcome).takeError();
    // A launch failure passes the launcher's own error on. A script that ran but exited non-zero
    // gives kUpdateInstallerFailed.
    if (outcome->exitCode != 0) return fail(std::string(kUpdateInstallerFailed));
    return SavedCapture{installer};
}

}  // namespace kb::services
