/*
 * Ties a main-window page to its view session and builds the page's face only when first needed.
 * The constructor lets the shell read the face's state and starts the session's load. The load's
 * listener step connects shell events to the page. face() builds the face, and either the first
 * show or the first shell request that needs it reaches face() first. Each callback holds a
 * QPointer to the page, so events that arrive after the page is destroyed do nothing.
 */
#include "views/main/main_page.h"

#include <QVBoxLayout>
#include <cstdint>
#include <utility>

#include "protocol/names.h"
#include "shell_client/shell_client.h"
#include "views/common/cloud/notifications.h"
#include "views/main/main_face.h"

namespace kb::views {

void loadMainSession(ViewSession& session, QWidget* page, std::function<void()> openSettings) {
    ViewSession::LoadSteps steps;
    steps.page = page;
    // The listeners hold a QPointer to the page rather than the page itself, so they stay harmless
    // once it is destroyed; `session` is captured by reference and has to outlive them.
    steps.startListeners = [&session, guard = QPointer(page),
                            openSettings = std::move(openSettings)] {
        (void)session.shell().listen(events::kOpenSettings,
                                     [guard, openSettings](const json::Value&) {
                                         if (guard) openSettings();
                                     });
        if (session.notifications()) session.notifications()->start();
        (void)session.shell().listen(
            events::kUpdateProgress, [guard, &session](const json::Value& payload) {
                const json::Value* received = payload.find("received");
                const json::Value* total = payload.find("total");
                // Both fields must be present and numeric; a payload missing either, or one
                // arriving after the page is gone, is dropped without touching the state.
                if (!guard || !received || !total || !received->isNumber() || !total->isNumber())
                    return;
                // The casts drop any fraction, so a received value of 1.5 is stored as 1.
                session.state().setUpdateProgress(std::uint64_t(received->asNumber()),
                                                  std::uint64_t(total->asNumber()));
            });
    };
    session.load(std::move(steps));
}

MainPage::MainPage(std::unique_ptr<ViewSession> session, QWidget* parent)
    : QWidget(parent), session_(std::move(session)) {
    setObjectName("mainWindowPage");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer self(this);
    // The shell may ask for this at any time; asking builds the face if it is not built yet, and a
    // destroyed page answers with a null value.
    session_->shell().exposeState(
        "mainFace", [self] { return self ? self->face().describe() : json::Value(nullptr); });
    loadMainSession(*session_, this, [self] {
        if (self) self->face().openSettings();
    });
}

MainPage::~MainPage() {
    // The face goes before the session whose state it shows.
    delete std::exchange(face_, nullptr);
}

MainFace& MainPage::face() {
    if (!face_) {
        face_ = new MainFace(*session_, this);
        // layout() is the zero-margin QVBoxLayout made in the constructor, so the face fills the
        // whole page.
        layout()->addWidget(face_);
        // Built while the page is shown: a child added then is not shown with it.
        if (isVisible()) face_->show();
    }
    return *face_;
}

void MainPage::showEvent(QShowEvent* event) {
    (void)face();
    QWidget::showEvent(event);
}

}  // namespace kb::views
