#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "codec/result.h"
#include "services/process_launcher.h"
#include "services/saving.h"

namespace kb::services {

// download_and_start_update's arguments: the release the update check found.
struct UpdateRequest {
    std::string url;
    std::string version;
    std::optional<std::string> sha256;  // null and absent alike
    // The installer's size in bytes when the release gives it: the download may not be
    // larger. Without it the download may not pass kUpdateDownloadBytes.
    std::optional<std::uint64_t> size = std::nullopt;
};

// What a running update tells its caller and asks it; both may be left empty. Called on
// the thread that runs the update.
struct UpdateObserver {
    // Bytes received so far and in all (0 while the size is not known).
    std::function<void(std::uint64_t received, std::uint64_t total)> progress;
    // Asked while downloading; true gives up (the program is ending). Nothing is started.
    std::function<bool()> cancelled;
};

// Downloads a newer installer, verifies it and starts it. One back-end per platform
// (the PowerShell update script on Windows). It never ends the program itself: after a
// success the caller asks the application to exit kUpdateExitDelay later, so that the
// answer still reaches the view.
class Updater {
  public:
    virtual ~Updater() = default;
    // Answers the installer's full path. Fails with "Update URL is not trusted" before
    // anything is written or started, with the launcher's message, or with
    // "Could not start update installer".
    virtual Result<SavedCapture> downloadAndStartUpdate(const UpdateRequest& request,
                                                        const UpdateObserver& observer = {}) = 0;
};

// This platform's back-end, trusting downloads under `allowedPrefix` only.
std::unique_ptr<Updater> makePlatformUpdater(ProcessLauncher& launcher, std::string allowedPrefix);

inline constexpr std::chrono::milliseconds kUpdateExitDelay{900};
inline constexpr std::string_view kUntrustedUpdateUrl = "Update URL is not trusted";
inline constexpr std::string_view kUpdateInstallerFailed = "Could not start update installer";
// A download smaller than this is taken for an incomplete one.
inline constexpr std::uint64_t kMinimumInstallerSize = 1048576;

// A plain address (see web::isPlainAddress: no "..", no percent-encoding in the path, no
// user info or backslashes) on the build's download prefix (same bytes, same case) whose
// last bytes are `extension` exactly; a query or fragment after it does not count.
bool isTrustedUpdateUrl(std::string_view url, std::string_view prefix, std::string_view extension);

// The ASCII digits and dots of a version, in order: "1.2.3-rc.1" gives "1.2.3.1".
std::string versionDigits(std::string_view version);

// The hash to check the download against: sha256 trimmed of white space, a-z raised to
// A-Z; nothing when it is absent or blank.
std::optional<std::string> expectedHash(const std::optional<std::string>& sha256);

}  // namespace kb::services
