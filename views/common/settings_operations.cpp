/*
 * Runs the settings form's operations as coroutines over a ViewSession: saving the working address
 * and token, clearing the token, and keeping launch at login in step between the view state, the
 * stored preference and the shell. Each writes its outcome into the session's ViewState as a
 * status text. saveSettings holds the saving flag for its whole run through a SavingFlag, so a
 * second call returns at once until the first ends. The address reaches the local store before the
 * token reaches the shell, and the analytics events, history refresh and update check that follow
 * all use the values just saved.
 */
#include "views/common/settings_operations.h"

#include <QPointer>
#include <string>

#include "shell_client/shell_client.h"
#include "views/common/base_url.h"
#include "views/common/local_state.h"
#include "views/common/local_store.h"
#include "views/common/store_keys.h"
#include "views/common/view_session.h"

namespace kb::views {

namespace {

// Clears the saving flag on every way out of Save settings.
class SavingFlag {
  public:
    explicit SavingFlag(ViewState& state) : state_(&state) { state.setSaving(true); }
    ~SavingFlag() {
        if (state_) state_->setSaving(false);
    }
    SavingFlag(const SavingFlag&) = delete;
    SavingFlag& operator=(const SavingFlag&) = delete;

  private:
    // A QPointer, so a ViewState destroyed while the coroutine is suspended is skipped by the
    // destructor and not touched.
    QPointer<ViewState> state_;
};

// The {"apiUrl": base} object that both settings_saved events carry as metadata.
json::Value apiUrlMetadata(const std::string& base) {
    json::Value metadata(json::Value::Object{});
    metadata.set("apiUrl", base);
    return metadata;
}

}  // namespace

GuardedTask saveSettings(ViewSession& session) {
    ViewState& state = session.state();
    // The check comes before the SavingFlag exists: a second call that returned later would clear
    // the flag of the save still running when its own flag went out of scope.
    if (state.saving()) co_return;

    // The normalised base is what is stored, sent and shown, since the working URL is replaced
    // with it below.
    const std::string base = normaliseBaseUrl(state.workingBaseUrl());
    SavingFlag saving(state);
    state.setStatus(std::string(status::kSaving));
    state.setWorkingBaseUrl(base);

    // Returning here, before setApiToken, keeps the token out of the credential store whenever the
    // address it belongs to could not be saved.
    if (!session.store().set(keys::kApiUrl, base)) {
        state.setStatus(std::string(status::kSettingsNotSaved));
        co_return;
    }
    const std::string token = state.workingToken();
    const Status tokenSaved = co_await session.shell().setApiToken(token);

    Connection connection;
    connection.baseUrl = base;
    connection.token = token;
    // Both events are started before either is awaited, so they run side by side; the install
    // event gets only the base, the desktop event the whole connection.
    auto install =
        session.analytics().sendInstallEvent("settings_saved", base, apiUrlMetadata(base));
    auto desktop =
        session.analytics().sendDesktopEvent("settings_saved", connection, apiUrlMetadata(base));
    const bool installAccepted = co_await install;
    const bool desktopAccepted = co_await desktop;

    // Started together and then awaited in turn, so the status is set only once both have ended.
    auto refresh = session.history().refresh(connection);
    auto check = session.updates().check(base, UpdateCheckMode::Quiet);
    co_await refresh;
    co_await check;

    // The order gives a token failure priority over any analytics result, and desktop confirmation
    // priority over install confirmation.
    if (!tokenSaved)
        state.setStatus(std::string(status::kTokenNotSaved));
    else if (desktopAccepted)
        state.setStatus(std::string(status::kSavedAnalytics));
    else if (installAccepted)
        state.setStatus(std::string(status::kSavedInstallAnalytics));
    else
        state.setStatus(std::string(status::kSavedUnconfirmed));
}

GuardedTask resetToken(ViewSession& session) {
    // The form is emptied before the shell answers, so it stays empty even when the clear fails.
    session.state().setWorkingToken({});
    const Status cleared = co_await session.shell().clearApiToken();
    session.state().setStatus(
        std::string(cleared ? status::kTokenCleared : status::kTokenNotCleared));
}

GuardedTask launchAtLoginAtLoad(ViewSession& session) {
    // Anything but an explicit Disabled, including no stored preference, turns launch at login on.
    // A failed command shows it off and leaves the preference unwritten; a success stores true.
    if (readLaunchAtLoginPreference(session.store()) != LaunchAtLoginPreference::Disabled) {
        auto enabled = co_await session.shell().setLaunchAtLogin(true);
        if (!enabled) {
            session.state().setLaunchAtLogin(false);
            co_return;
        }
        writeLaunchAtLoginPreference(session.store(), true);
        session.state().setLaunchAtLogin(*enabled);
        co_return;
    }
    auto enabled = co_await session.shell().getLaunchAtLogin();
    // A failed read shows launch at login as off.
    session.state().setLaunchAtLogin(enabled ? *enabled : false);
}

GuardedTask toggleLaunchAtLogin(ViewSession& session, bool requested) {
    session.state().setLaunchAtLogin(requested);
    // The preference is written before the command runs, so it keeps the request even if the shell
    // then fails.
    writeLaunchAtLoginPreference(session.store(), requested);
    auto enabled = co_await session.shell().setLaunchAtLogin(requested);
    if (!enabled) {
        // On failure the flag shows the opposite of the request, while the stored preference still
        // holds the request.
        session.state().setLaunchAtLogin(!requested);
        session.state().setStatus(std::string(status::kLaunchFailed));
        co_return;
    }
    session.state().setLaunchAtLogin(*enabled);
    session.state().setStatus(
        std::string(*enabled ? status::kLaunchEnabled : status::kLaunchDisabled));
}

}  // namespace kb::views
