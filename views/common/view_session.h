#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "protocol/update_route.h"
#include "views/common/analytics.h"
#include "views/common/cloud_seams.h"
#include "views/common/connection.h"
#include "views/common/guarded_task.h"
#include "views/common/view_state.h"

class QWidget;

namespace kb {
class ShellClient;
}

namespace kb::views {

class LocalStore;
namespace cloud {
class CloudClient;
class CloudHttp;
class NotificationCenter;
}  // namespace cloud

// The cloud-side parts a view works with; missing ones stand in doing nothing.
struct ViewSeams {
    std::unique_ptr<Analytics> analytics;
    std::unique_ptr<HistorySync> history;
    std::unique_ptr<UpdateChecker> updates;
};

// One view's shared machinery: its shell client, the local store, its state, the cloud
// seams, the load sequence every view runs once, and the heartbeat timer.
class ViewSession : public QObject {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kHeartbeatInterval{6 * 60 * 60 * 1000};
    // The property that marks a view's page with its window label.
    static constexpr const char* kWindowProperty = "kestrelbayWindow";

    ViewSession(std::unique_ptr<ShellClient> shell, LocalStore& store, ViewSeams seams = {},
                QObject* parent = nullptr);
    ~ViewSession() override;

    const std::string& windowLabel() const;
    // Only the main view edits its settings in a form; the others read the saved ones
    // at each request.
    bool hasSettingsForm() const;

    ShellClient& shell() { return *shell_; }
    LocalStore& store() { return store_; }
    ViewState& state() { return state_; }
    Analytics& analytics() { return *seams_.analytics; }
    HistorySync& history() { return *seams_.history; }
    UpdateChecker& updates() { return *seams_.updates; }
    // Puts in the seams that are given, for parts that need the session to exist first.
    void useSeams(ViewSeams seams);
    // How this copy gets a newer release; it updates itself unless told otherwise.
    UpdateRoute updateRoute() const { return updateRoute_; }
    void setUpdateRoute(UpdateRoute route) { updateRoute_ = route; }
    // This view's HTTP client for events and release checks, made on first use.
    cloud::CloudHttp& http();

    // Talks to the service for the history and uploads, and shows upload notifications;
    // the history seam given at construction stays in use until this is called.
    void enableCloud();
    cloud::CloudClient* cloud() { return cloud_; }
    cloud::NotificationCenter* notifications() { return notifications_; }

    struct LoadSteps {
        // Marked with the window label while the session lives.
        QWidget* page = nullptr;
        // Takes the place of the display listing, for a view that keeps its own display
        // state (the capture view).
        std::function<QCoro::Task<>()> listDisplays;
        // The view's event listeners, started once the sequence has run.
        std::function<void()> startListeners;
    };
    // Reads the saved settings, then starts the history refresh, the quiet update
    // check, the display listing, launch at login and the start events side by side,
    // then the heartbeat and the listeners.
    GuardedTask load(LoadSteps steps);
    bool loaded() const { return loaded_; }

    // The base this view's requests go to: the normalised working base in the main
    // view, the saved base elsewhere.
    std::string viewBaseUrl();
    // Base and token of this view's requests, by the same rule.
    QCoro::Task<Connection> requestConnection();

    const QTimer& heartbeatTimer() const { return heartbeat_; }
    void setHeartbeatInterval(std::chrono::milliseconds interval);

  signals:
    void loadFinished();

  private:
    GuardedTask listDisplays();
    void beat();

    std::unique_ptr<ShellClient> shell_;
    LocalStore& store_;
    ViewSeams seams_;
    cloud::CloudClient* cloud_ = nullptr;                 // owned as the history seam
    cloud::NotificationCenter* notifications_ = nullptr;  // a child
    ViewState state_;
    QTimer heartbeat_;
    cloud::CloudHttp* http_ = nullptr;  // a child
    QPointer<QWidget> page_;
    bool loaded_ = false;
    UpdateRoute updateRoute_ = UpdateRoute::SelfUpdate;
};

}  // namespace kb::views
