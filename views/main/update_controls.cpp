/*
 * Builds the update controls used by the sidebar card, the header's version button and the
 * settings group, plus the actions their buttons run. Each widget connects to the session's
 * view-state signals and redraws its label and buttons in show(). show() also runs once at
 * construction, so the first paint matches the current state. Install is visible only while a
 * newer release is known. While installing, Install is disabled and a ButtonSpinner redraws its
 * icon from a timer at a rising angle.
 */
#include "views/main/update_controls.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "kestrelbay/build_config.h"
#include "shell_client/shell_client.h"
#include "views/common/icons.h"
#include "views/common/shown_text.h"
#include "views/common/update_operations.h"
#include "views/common/view_session.h"
#include "views/main/main_style.h"
#include "views/main/main_widgets.h"

namespace kb::views::main {

namespace {

// Uses the button's visible label as its tooltip and accessible name. Callers set their own text
// afterwards where the label alone would be ambiguous.
void nameAfterLabel(QPushButton* button) {
    button->setToolTip(button->text());
    button->setAccessibleName(button->text());
}

}  // namespace

// Only the package-manager route changes the tooltip; on any other route the button keeps whatever
// it had.
void explainInstallRoute(QPushButton* install, const ViewSession& session) {
    if (session.updateRoute() == UpdateRoute::PackageManager)
        install->setToolTip(kPackageInstallTip);
}

void checkForUpdatesAnnounced(ViewSession& session) {
    session.updates().check(session.viewBaseUrl(), UpdateCheckMode::Announced);
}

void openChangeLog(ViewSession& session) {
    // Opening a page fails silently.
    session.shell().openExternalUrl(std::string(config::kChangelogUrl));
}

ButtonSpinner::ButtonSpinner(QPushButton* button, QColor color)
    : QObject(button), button_(button), color_(color) {
    // At 60 ms per tick and 30 degrees per step, one full turn takes 12 ticks, or 720 ms.
    timer_.setInterval(60);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // The angle wraps at 360, so 330 plus 30 becomes 0.
        angle_ = (angle_ + 30) % 360;
        button_->setIcon(spinnerIcon(color_, angle_));
    });
}

void ButtonSpinner::setSpinning(bool spinning, const QIcon& restingIcon) {
    if (spinning) {
        // Draws the current frame at once instead of waiting 60 ms for the first tick. The angle
        // is not reset, so the spinner resumes where it last stopped.
        button_->setIcon(spinnerIcon(color_, angle_));
        timer_.start();
    } else {
        // The timer stops before the resting icon is set, so no later tick overwrites it.
        timer_.stop();
        button_->setIcon(restingIcon);
    }
}

StatusCard::StatusCard(ViewSession& session, QWidget* parent) : QFrame(parent), session_(session) {
    setObjectName("statusCard");
    setProperty("card", true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(6);
    layout->addWidget(makeLabel("App status", "cardHeading"));
    line_ = makeLabel({}, "secondary");
    line_->setObjectName("appStatusLine");
    layout->addWidget(line_);
    check_ = makeButton("Check", ButtonKind::Secondary, "refresh");
    check_->setObjectName("statusCheck");
    check_->setProperty("small", true);
    // Two buttons read "Check"; each name says which one it is.
    check_->setToolTip("Check app status");
    check_->setAccessibleName("Check app status");
    auto* row = new QHBoxLayout;
    row->addWidget(check_);
    row->addStretch(1);
    layout->addLayout(row);
    // The connection is tied to the card, so a click can run only while the card exists.
    connect(check_, &QPushButton::clicked, this, [this] { checkForUpdatesAnnounced(session_); });
    connect(&session_.state(), &ViewState::newerReleaseChanged, this, &StatusCard::show);
    show();
}

void StatusCard::show() {
    const auto& release = session_.state().newerRelease();
    // A release whose version is "1.2.0" gives "Update v1.2.0 ready". Any other state gives the
    // up-to-date text.
    line_->setText(release ? "Update v" + QString::fromStdString(release->version) + " ready"
                           : QString("You're up to date"));
}

QPushButton* makeVersionButton(ViewSession& session, QWidget* parent) {
    QPushButton* button =
        makeButton("v" + qs(config::kVersion), ButtonKind::Secondary, "refresh", parent);
    button->setObjectName("versionButton");
    button->setProperty("small", true);
    button->setToolTip("Check for updates");
    button->setAccessibleName("Check for updates, Kestrelbay v" + qs(config::kVersion));
    // The lambda holds the session by reference, so the session must outlive the button. The
    // button is the context object, so the connection ends when the button is destroyed.
    QObject::connect(button, &QPushButton::clicked, button,
                     [&session] { checkForUpdatesAnnounced(session); });
    return button;
}

UpdatesGroup::UpdatesGroup(ViewSession& session, QWidget* parent)
    : QWidget(parent), session_(session) {
    setObjectName("updatesGroup");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(makeHeading("download", "Updates", "groupHeading"));
    line_ = makeLabel({}, "secondary");
    line_->setObjectName("updatesLine");
    layout->addWidget(line_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    check_ = makeButton("Check", ButtonKind::Secondary, "refresh");
    check_->setObjectName("updatesCheck");
    history_ = makeButton("History", ButtonKind::Secondary, "external-link");
    history_->setObjectName("updatesHistory");
    install_ = makeButton("Install", ButtonKind::Primary, "download");
    install_->setObjectName("updatesInstall");
    // The shared name is set first; the Check button's tooltip and accessible name are then
    // replaced with the clearer "Check for updates".
    for (QPushButton* b : {check_, history_, install_}) {
        b->setProperty("small", true);
        nameAfterLabel(b);
        buttons->addWidget(b);
    }
    check_->setToolTip("Check for updates");
    check_->setAccessibleName("Check for updates");
    buttons->addStretch(1);
    layout->addLayout(buttons);
    explainInstallRoute(install_, session_);
    // The spinner is a QObject child of install_ and is deleted with it. It must exist before
    // show() runs, because show() calls setSpinning.
    spinner_ = new ButtonSpinner(install_, colors::kWhite);

    connect(check_, &QPushButton::clicked, this, [this] { checkForUpdatesAnnounced(session_); });
    connect(history_, &QPushButton::clicked, this, [this] { openChangeLog(session_); });
    connect(install_, &QPushButton::clicked, this, [this] { installUpdate(session_); });
    connect(&session_.state(), &ViewState::newerReleaseChanged, this, &UpdatesGroup::show);
    // Both a new release and a change in installing re-run show(), because each affects the line,
    // Install's visibility or the spinner.
    connect(&session_.state(), &ViewState::installingChanged, this, &UpdatesGroup::show);
    show();
}

void UpdatesGroup::show() {
    const ViewState& state = session_.state();
    const auto& release = state.newerRelease();
    if (release) {
        // Only the first note is shown. With no notes the line reads, for example, "v1.2.0 is
        // available: new installer ready".
        const QString note = release->notes.empty()
                                 ? QString("new installer ready")
                                 : QString::fromStdString(shownText(release->notes.front()));
        line_->setText("v" + QString::fromStdString(release->version) + " is available: " + note);
    } else {
        line_->setText("Kestrelbay v" + qs(config::kVersion));
    }
    // Visibility follows the release and enablement follows installing, so a hidden Install can
    // still be disabled.
    install_->setVisible(release.has_value());
    install_->setEnabled(!state.installing());
    // Called on every show(). When not installing, this stops the timer and restores the 16-pixel
    // white download icon.
    spinner_->setSpinning(state.installing(), icon("download", colors::kWhite, 16));
}

}  // namespace kb::views::main
