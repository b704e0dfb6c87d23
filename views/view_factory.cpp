/*
 * Builds one widget per shell window and picks its face by the window's label: "capture" gets a
 * CaptureFace, "notify" a NotifyFace, and any other label a MainPage. All windows share one
 * LocalStore, which ViewProgram::store() opens lazily. The first createView call also exposes that
 * store to the shell. Each window gets its own ViewSession with cloud enabled and service-backed
 * analytics and update seams. Capture and notify sessions are handed to their face as Qt parent
 * and loaded with that face's steps, and capture also wires uploads and their timing probe.
 */
#include "views/view_factory.h"

#include "shell_client/shell_client.h"
#include "views/capture/capture_face.h"
#include "views/capture/export/capture_actions.h"
#include "views/common/cloud/cloud_client.h"
#include "views/common/cloud/notifications.h"
#include "views/common/cloud/service_analytics.h"
#include "views/common/cloud/update_check.h"
#include "views/common/local_store.h"
#include "views/common/local_store_path.h"
#include "views/common/saved_settings.h"
#include "views/common/view_session.h"
#include "views/main/main_page.h"
#include "views/notify/notify_face.h"

namespace kb::views {

namespace {

// The capture face owns its analytics; the session's stay the ones in use.
class SessionAnalytics final : public Analytics {
  public:
    // Holds only a reference and forwards every call unchanged, so the session's analytics object
    // must stay alive as long as this wrapper is used.
    explicit SessionAnalytics(Analytics& target) : target_(target) {}
    void report(std::string_view eventType) override { target_.report(eventType); }
    QCoro::Task<bool> sendDesktopEvent(std::string eventType, std::optional<Connection> connection,
                                       json::Value metadata) override {
        return target_.sendDesktopEvent(std::move(eventType), std::move(connection),
                                        std::move(metadata));
    }
    QCoro::Task<bool> sendInstallEvent(std::string eventType, std::optional<std::string> baseUrl,
                                       json::Value metadata) override {
        return target_.sendInstallEvent(std::move(eventType), std::move(baseUrl),
                                        std::move(metadata));
    }

  private:
    Analytics& target_;
};

// Keeps the fraction, e.g. 1500 microseconds becomes 1.5.
double milliseconds(std::chrono::microseconds time) {
    return double(time.count()) / 1000.0;
}

// U and the Upload button: the saved token and the service, through the view's client.
void offerUploads(CaptureFace& face, ViewSession& session) {
    // createView calls enableCloud() before this function, so cloud() is dereferenced without a
    // check.
    cloud::CloudClient& client = *session.cloud();
    capture::CaptureController& controller = face.controller();
    // Upload texts go to the editor's status, which the capture view reports.
    client.setStatusSink(
        [&controller](std::string text) { controller.setStatus(std::move(text)); });
    capture::CaptureUploader uploader;
    // An empty token read from the store counts as no saved token.
    uploader.tokenSaved = [&session]() -> QCoro::Task<bool> {
        const std::string token = co_await readSavedToken(session.store(), session.shell());
        co_return !token.empty();
    };
    // The capture action's upload goes straight to the session's client, along with its completion
    // callback.
    uploader.upload = [&client](cloud::UploadForm form, cloud::CloudClient::Completion done) {
        return client.upload(std::move(form), std::move(done));
    };
    face.actions().setUploader(std::move(uploader));
    // Where the last upload's time went, for the latency probe.
    session.shell().exposeState("upload", [&face, &client] {
        // Network-side phases come from the client and the export and overall phases from the
        // capture action, so totalMs spans more than the request alone.
        const cloud::UploadTiming& cloud = client.lastUploadTiming();
        const capture::UploadCaptureTiming& action = face.actions().lastUploadTiming();
        json::Value::Object out;
        out.push_back({"exportMs", milliseconds(action.exportPng)});
        out.push_back({"requestMs", milliseconds(cloud.request)});
        out.push_back({"previewMs", milliseconds(cloud.preview)});
        out.push_back({"deliverMs", milliseconds(cloud.deliver)});
        out.push_back({"clipboardMs", milliseconds(cloud.clipboard)});
        out.push_back({"totalMs", milliseconds(action.total)});
        return json::Value(std::move(out));
    });
}

}  // namespace

// Only stores the settings; no store is opened until store() is first called.
ViewProgram::ViewProgram(std::string storePath, UpdateRoute updateRoute)
    : storePath_(std::move(storePath)), updateRoute_(updateRoute) {}

ViewProgram::~ViewProgram() = default;

LocalStore& ViewProgram::store() {
    // Opens at most once per ViewProgram, and an empty path falls back to defaultLocalStorePath().
    if (!store_)
        store_ = LocalStore::open(storePath_.empty() ? defaultLocalStorePath() : storePath_);
    return *store_;
}

QWidget* ViewProgram::createView(const std::string& windowLabel, ShellPort& shell) {
    LocalStore& shared = store();
    // The flag limits exposure to the first window created, through a temporary ShellClient bound
    // to that window's label. The lambdas reference the store held in store_.
    if (!storeExposed_) {
        storeExposed_ = true;
        StoreAccess access;
        access.get = [&shared](const std::string& key) { return shared.get(key); };
        access.set = [&shared](const std::string& key, const std::string& value) {
            return shared.set(key, value);
        };
        access.remove = [&shared](const std::string& key) { return shared.remove(key); };
        access.entries = [&shared] { return shared.entries(); };
        ShellClient(shell, windowLabel).exposeStore(std::move(access));
    }

    auto session =
        std::make_unique<ViewSession>(std::make_unique<ShellClient>(shell, windowLabel), shared);
    session->setUpdateRoute(updateRoute_);
    session->enableCloud();
    ViewSeams seams;
    // Seams are installed before any face is built, because the capture face wraps
    // session->analytics().
    seams.analytics =
        std::make_unique<cloud::ServiceAnalytics>(*session, cloud::defaultServiceOptions());
    seams.updates =
        std::make_unique<cloud::ServiceUpdateChecker>(*session, cloud::defaultServiceOptions());
    session->useSeams(std::move(seams));
    if (windowLabel == "capture") {
        auto* face =
            new CaptureFace(std::make_unique<ShellClient>(shell, windowLabel),
                            std::make_unique<SessionAnalytics>(session->analytics()), &shared);
        // Ownership moves from the unique_ptr to the face as Qt parent; without release() the
        // session would be deleted when this function returns, while the face still uses it.
        ViewSession* owned = session.release();
        owned->setParent(face);
        offerUploads(*face, *owned);
        ViewSession::LoadSteps steps;
        steps.page = face;
        // The capture editor keeps its own display state and listeners.
        steps.listDisplays = [controller = &face->controller()] { return controller->load(); };
        steps.startListeners = [notifications = owned->notifications()] { notifications->start(); };
        owned->load(std::move(steps));
        return face;
    }
    if (windowLabel == "notify") {
        auto* face = new NotifyFace(std::make_unique<ShellClient>(shell, windowLabel),
                                    *session->notifications());
        ViewSession* owned = session.release();
        owned->setParent(face);
        ViewSession::LoadSteps steps;
        steps.page = face;
        steps.startListeners = [notifications = owned->notifications()] { notifications->start(); };
        owned->load(std::move(steps));
        return face;
    }
    // Any other label gives a MainPage, which takes the session by unique_ptr.
    return new MainPage(std::move(session));
}

}  // namespace kb::views
