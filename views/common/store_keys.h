#pragma once

#include <string_view>

// The keys of the views' local store, one definition each.
namespace kb::views::keys {

inline constexpr std::string_view kPrefix = "kestrelbay.desktop.";

inline constexpr std::string_view kApiUrl = "kestrelbay.desktop.apiUrl";
// Only ever read: a token found here in plain text is moved to the credential store.
inline constexpr std::string_view kApiToken = "kestrelbay.desktop.apiToken";
inline constexpr std::string_view kHistory = "kestrelbay.desktop.history";
inline constexpr std::string_view kHiddenHistoryIds = "kestrelbay.desktop.hiddenHistoryIds";
inline constexpr std::string_view kFileSequence = "kestrelbay.desktop.fileSequence";
inline constexpr std::string_view kInstallId = "kestrelbay.desktop.installId";
inline constexpr std::string_view kLaunchAtLoginPreference =
    "kestrelbay.desktop.launchAtLoginPreference";
inline constexpr std::string_view kLaunchAtLoginInitialized =
    "kestrelbay.desktop.launchAtLoginInitialized";
// "true": every capture takes the first listed display, not the one under the pointer.
inline constexpr std::string_view kAlwaysFirstDisplay = "kestrelbay.desktop.alwaysFirstDisplay";
// The text recognition languages as Tesseract names them, joined by "+" ("eng+deu");
// absent: the system language when its data is installed, else English.
inline constexpr std::string_view kTextLanguages = "kestrelbay.desktop.textLanguages";
inline constexpr std::string_view kPendingUploadNotification =
    "kestrelbay.desktop.pendingUploadNotification";

}  // namespace kb::views::keys
