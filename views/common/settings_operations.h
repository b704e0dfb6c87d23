#pragma once

#include <QCoroTask>
#include <string_view>

#include "views/common/guarded_task.h"

namespace kb::views {

class ViewSession;

// Status texts of the settings operations.
namespace status {
inline constexpr std::string_view kReady = "Ready";
inline constexpr std::string_view kSaving = "Saving settings and checking connection";
inline constexpr std::string_view kSavedAnalytics = "Settings saved. Analytics connected";
inline constexpr std::string_view kSavedInstallAnalytics =
    "Settings saved. Install analytics connected";
inline constexpr std::string_view kSavedUnconfirmed = "Settings saved. Analytics not confirmed";
// The local store refused the address; nothing was saved, the token neither, so that
// it never goes to an address the user did not save.
inline constexpr std::string_view kSettingsNotSaved =
    "Settings not saved: Kestrelbay could not write its settings file";
// The credential store refused the token; the token saved before stays in force. The
// usual cause is a session without a desktop keyring, or a locked one.
inline constexpr std::string_view kTokenNotSaved =
    "API URL saved, but the API token could not be stored: it needs a desktop keyring "
    "(Secret Service) that is running and unlocked. Try saving again";
inline constexpr std::string_view kTokenCleared =
    "API token cleared. Paste a new token to reconnect.";
inline constexpr std::string_view kTokenNotCleared =
    "Could not clear the saved API token: the desktop keyring (Secret Service) is not running "
    "or locked";
inline constexpr std::string_view kLaunchEnabled = "Launch at login enabled";
inline constexpr std::string_view kLaunchDisabled = "Launch at login disabled";
inline constexpr std::string_view kLaunchFailed = "Could not update launch at login";
inline constexpr std::string_view kConnectionSettings = "Connection settings";
}  // namespace status

// Saves the working settings: the normalised base into the local store, the token as
// typed into the credential store; then reports settings_saved, refreshes the history
// and checks quietly for an update with them, and ends with a status that says whether
// analytics were confirmed. A local store that refuses the address ends it at once with
// a failure, before the token is touched. Does nothing while a save is under way.
GuardedTask saveSettings(ViewSession& session);

// Empties the working token and deletes the saved one; nothing else changes.
GuardedTask resetToken(ViewSession& session);

// At load: turns launch at login on unless the user turned it off, else reads it.
GuardedTask launchAtLoginAtLoad(ViewSession& session);

// The user's switch: the flag follows at once, the preference keeps the request, and a
// failed command puts the flag back.
GuardedTask toggleLaunchAtLogin(ViewSession& session, bool requested);

}  // namespace kb::views
