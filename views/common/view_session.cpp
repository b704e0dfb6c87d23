/*
 * ViewSession ties one view window to its shell client, the local store and the replaceable
 * analytics, history and update seams, and owns the view state and the heartbeat timer. The
 * constructor fills each absent seam with a do-nothing one so the accessors need no checks, and
 * enableCloud later swaps the history seam for a cloud client. load reads the saved address and
 * token, moving a plain-text token first, fills the working state, starts the history, update,
 * display, launch-at-login and analytics work without waiting for any of it, then starts the
 * heartbeat and emits loadFinished. Views with a settings form act on their working values, while
 * the capture and notify views read the saved settings.
 */
#include "views/common/view_session.h"

#include <QWidget>

#include "shell_client/shell_client.h"
#include "views/common/base_url.h"
#include "views/common/cloud/cloud_client.h"
#include "views/common/cloud/cloud_http.h"
#include "views/common/cloud/notifications.h"
#include "views/common/saved_settings.h"
#include "views/common/settings_operations.h"

namespace kb::views {

ViewSession::ViewSession(std::unique_ptr<ShellClient> shell, LocalStore& store, ViewSeams seams,
                         QObject* parent)
    : QObject(parent), shell_(std::move(shell)), store_(store), seams_(std::move(seams)) {
    if (!seams_.analytics) seams_.analytics = std::make_unique<NoAnalytics>();
    if (!seams_.history) seams_.history = std::make_unique<NoHistorySync>();
    if (!seams_.updates) seams_.updates = std::make_unique<NoUpdateChecker>();
    // A coarse timer may drift by 5 % of its period, 18 minutes for this one.
    heartbeat_.setTimerType(Qt::PreciseTimer);
    heartbeat_.setInterval(kHeartbeatInterval);
    connect(&heartbeat_, &QTimer::timeout, this, &ViewSession::beat);
    // A new working base starts a fresh heartbeat period.
    connect(&state_, &ViewState::workingBaseUrlChanged, this, [this] {
        // The timer restarts only if it is already running, so edits made before load do not start
        // the heartbeat.
        if (heartbeat_.isActive()) heartbeat_.start();
    });
    // For tests driving the running program: whether this view has run its load.
    shell_->exposeState("view", [self = QPointer(this)] {
        json::Value::Object out;
        out.push_back({"loaded", self && self->loaded_});
        out.push_back({"launchAtLogin", self && self->state_.launchAtLogin()});
        return json::Value(std::move(out));
    });
}

ViewSession::~ViewSession() {
    // A page that is our parent is being destroyed already.
    if (page_ && page_ != parent()) page_->setProperty(kWindowProperty, QVariant());
}

void ViewSession::enableCloud() {
    // A second call does nothing.
    if (cloud_) return;
    // Parented to the session, which therefore deletes it.
    notifications_ = new cloud::NotificationCenter(*shell_, store_, this);
    auto client = std::make_unique<cloud::CloudClient>(*this, *notifications_);
    cloud_ = client.get();
    seams_.history = std::move(client);
}

const std::string& ViewSession::windowLabel() const {
    return shell_->windowLabel();
}

bool ViewSession::hasSettingsForm() const {
    // Only the capture and notify windows lack a settings form.
    return windowLabel() != "capture" && windowLabel() != "notify";
}

void ViewSession::useSeams(ViewSeams seams) {
    // Only the seams given are replaced; empty ones leave the current seam in place.
    if (seams.analytics) seams_.analytics = std::move(seams.analytics);
    if (seams.history) seams_.history = std::move(seams.history);
    if (seams.updates) seams_.updates = std::move(seams.updates);
}

cloud::CloudHttp& ViewSession::http() {
    // Created on first use, with the session as its parent.
    if (!http_) http_ = new cloud::CloudHttp(this);
    return *http_;
}

void ViewSession::setHeartbeatInterval(std::chrono::milliseconds interval) {
    heartbeat_.setInterval(interval);
}

GuardedTask ViewSession::load(LoadSteps steps) {
    if (steps.page) {
        page_ = steps.page;
        // The page is marked with this window's label; the destructor clears the mark again.
        page_->setProperty(kWindowProperty, QString::fromStdString(windowLabel()));
    }

    Connection saved;
    saved.baseUrl = readSavedBaseUrl(store_);
    // The plain-text token is moved first, so that the read below finds it in the credential
    // store.
    co_await movePlainToken(store_, *shell_);
    saved.token = co_await readSavedToken(store_, *shell_);
    state_.setWorkingBaseUrl(saved.baseUrl);
    state_.setWorkingToken(saved.token);

    history().loadStored();
    // Started side by side; none of them is awaited here.
    history().refresh(saved);
    updates().check(saved.baseUrl, UpdateCheckMode::Quiet);
    // A listing supplied in the steps replaces the session's own.
    if (steps.listDisplays)
        steps.listDisplays();
    else
        listDisplays();
    launchAtLoginAtLoad(*this);
    analytics().sendInstallEvent("app_started", saved.baseUrl, nullptr);
    analytics().sendDesktopEvent("app_started", saved, nullptr);

    // loaded_ is set before loadFinished is emitted, so handlers already see the view as loaded.
    heartbeat_.start();
    if (steps.startListeners) steps.startListeners();
    loaded_ = true;
    emit loadFinished();
}

GuardedTask ViewSession::listDisplays() {
    auto displays = co_await shell_->listDisplays();
    // The state gets whether listing succeeded and the first display's index, which is 0 when
    // listing failed or found no display.
    state_.setDisplays(displays.ok(), displays && !displays->empty() ? displays->front().index : 0);
}

std::string ViewSession::viewBaseUrl() {
    // Form views use their working address as typed and normalised; the others read the saved one.
    if (hasSettingsForm()) return normaliseBaseUrl(state_.workingBaseUrl());
    return readSavedBaseUrl(store_);
}

QCoro::Task<Connection> ViewSession::requestConnection() {
    if (hasSettingsForm()) {
        // The token as typed in the form, which may not be saved yet.
        Connection working{normaliseBaseUrl(state_.workingBaseUrl()), state_.workingToken()};
        co_return working;
    }
    Connection saved = co_await readSavedSettings(store_, *shell_);
    co_return saved;
}

void ViewSession::beat() {
    // The install event uses the address of viewBaseUrl, which for form views is the working one.
    analytics().sendInstallEvent("heartbeat", viewBaseUrl(), nullptr);
    // The desktop event goes with the saved settings of this moment.
    analytics().sendDesktopEvent("heartbeat", std::nullopt, nullptr);
}

}  // namespace kb::views
