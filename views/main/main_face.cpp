/*
 * Builds the main window's face: a sidebar with navigation and cards, a header with the section
 * title and status line, and the Overview and Settings sections inside a scroll area. The public
 * constructors either own a session and run its load or show a borrowed one, and both delegate to
 * a private constructor that picks the uploads list and builds the widgets. showSection switches
 * which section is visible. Resize events drive applyCompact, which calls arrange to move the
 * sidebar, header and sections between the wide and the stacked layouts. describe reports the
 * controls' screen rectangles and contents as JSON for tests.
 */
#include "views/main/main_face.h"

#include <QEasingCurve>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include "kestrelbay/build_config.h"
#include "shell_client/shell_client.h"
#include "views/common/cloud/notifications.h"
#include "views/common/icons.h"
#include "views/common/local_store.h"
#include "views/common/settings_operations.h"
#include "views/main/cloud_uploads.h"
#include "views/main/main_page.h"
#include "views/main/main_style.h"
#include "views/main/main_widgets.h"
#include "views/main/overview_section.h"
#include "views/main/settings_section.h"
#include "views/main/stored_uploads.h"
#include "views/main/update_controls.h"
#include "views/main/upload_toast.h"
#include "views/notify/upload_card.h"

namespace kb::views {

using namespace main;

namespace {

// A plain button, not a checkable one, so that screen readers announce a button; the
// current section is marked by a property and said in the description.
QPushButton* makeNavButton(const QString& text, const QString& iconName, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setProperty("nav", true);
    // The icon name is kept on the button so that markCurrent can redraw the same icon in the
    // current or the secondary colour.
    button->setProperty("iconName", iconName);
    button->setAutoDefault(true);  // Enter presses it when focused
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(20, 20));
    return button;
}

void markCurrent(QPushButton* button, bool current) {
    button->setProperty("current", current);
    button->setIcon(icon(button->property("iconName").toString(),
                         current ? colors::kStrongAccent : colors::kSecondary, 20));
    button->setAccessibleDescription(current ? "Current section" : QString());
    // Applies the style again after the property change, so that style sheet rules selecting on
    // the current property take effect.
    restyle(button);
}

QWidget* makeSidebarCard(const QString& iconName, const QString& heading,
                         const QStringList& lines) {
    QFrame* card = makeCard(false);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(6);
    layout->addWidget(makeHeading(iconName, heading, "cardHeading"));
    for (const QString& line : lines) layout->addWidget(makeLabel(line, "secondary"));
    return card;
}

// Global screen position plus size, as [x, y, width, height], so a test driving the running
// program can aim at real screen coordinates.
json::Value rectOf(const QWidget* widget) {
    const QPoint at = widget->mapToGlobal(QPoint(0, 0));
    return json::Value(json::Value::Array{at.x(), at.y(), widget->width(), widget->height()});
}

}  // namespace

MainFace::MainFace(std::unique_ptr<ViewSession> session, main::RecentUploads* uploads,
                   QWidget* parent)
    : MainFace(std::move(session), nullptr, uploads, parent) {
    // The exposed state callback and the load callback hold a QPointer, so after the face is
    // destroyed they return null or do nothing instead of touching a deleted widget.
    QPointer self(this);
    session_->shell().exposeState(
        "mainFace", [self] { return self ? self->describe() : json::Value(nullptr); });
    // The callback opens Settings whenever loadMainSession calls it, guarded the same way.
    loadMainSession(*session_, this, [self] {
        if (self) self->openSettings();
    });
}

// No exposeState and no load here; the session's owner runs them, and the face shows whatever
// state the session has reached.
MainFace::MainFace(ViewSession& session, QWidget* parent)
    : MainFace(nullptr, &session, nullptr, parent) {}

MainFace::MainFace(std::unique_ptr<ViewSession> owned, ViewSession* borrowed,
                   main::RecentUploads* uploads, QWidget* parent)
    : QWidget(parent),
      ownedSession_(std::move(owned)),
      session_(ownedSession_ ? ownedSession_.get() : borrowed),
      uploads_(uploads) {
    // A list given by the caller wins; otherwise the session's cloud client is used when
    // enableCloud has made one, else the stored list. Either way uploads_ is set before
    // OverviewSection below reads it.
    if (!uploads_) {
        // Without the service (a view that never enabled it) the stored list stands in.
        if (cloud::CloudClient* client = session_->cloud())
            uploads_ = new CloudUploads(*client, this);
        else
            uploads_ = new StoredUploads(*session_, this);
    }
    setObjectName("mainFace");
    setAttribute(Qt::WA_StyledBackground);
    setAccessibleName("Kestrelbay");
    setStyleSheet(mainStyleSheet());
    QFont font = this->font();
    // Fallback families for systems that lack the first choices; the size is in pixels so it does
    // not follow the screen's point scaling.
    font.setFamilies({"Arial", "Helvetica", "Liberation Sans", "DejaVu Sans"});
    font.setPixelSize(14);
    setFont(font);

    // Wide: the sidebar and the header stay where they are and only the section scrolls,
    // so the status line and the status card stay in view. Stacked: all of it scrolls.
    root_ = new QHBoxLayout(this);
    sidebar_ = buildSidebar();
    // In the wide layout the sidebar keeps the outer margin below it; the section
    // scrolls on to the window's edge.
    sideLayout_ = new QVBoxLayout;
    sideLayout_->setContentsMargins(0, 0, 0, kOuterMargin);
    root_->addLayout(sideLayout_);
    column_ = new QWidget(this);
    column_->setObjectName("mainColumn");
    // Whatever the header needs, the face can still narrow to its stacked layout.
    column_->setMinimumWidth(1);
    columnLayout_ = new QVBoxLayout(column_);
    columnLayout_->setContentsMargins(0, 0, 0, 0);
    // The wide page layout adds kShadowRoom above the sections, so this spacing keeps the visible
    // gap under the header at kOuterMargin.
    columnLayout_->setSpacing(kOuterMargin - kShadowRoom);
    headerWidget_ = buildHeader();
    sections_ = new QWidget;
    sections_->setObjectName("mainSections");
    auto* sectionsLayout = new QVBoxLayout(sections_);
    sectionsLayout->setContentsMargins(0, 0, 0, 0);
    sectionsLayout->setSpacing(18);
    overview_ = new OverviewSection(*session_, *uploads_, sections_);
    sectionsLayout->addWidget(overview_);
    settings_ = new SettingsSection(*session_, sections_);
    sectionsLayout->addWidget(settings_);
    // The Updates group goes into the Settings section's slot below a rule, so it shows and hides
    // with Settings.
    settings_->updatesSlot()->addWidget(makeRule());
    updatesGroup_ = new UpdatesGroup(*session_);
    settings_->updatesSlot()->addWidget(updatesGroup_);
    // The Overview's connect-to-cloud request only switches to Settings; it saves nothing.
    connect(overview_, &OverviewSection::connectCloudRequested, this,
            [this] { showSection(Section::Settings); });
    // The stretch keeps the sections at the top when they are shorter than the viewport.
    sectionsLayout->addStretch(1);

    scroll_ = new QScrollArea;
    scroll_->setObjectName("mainScroll");
    scroll_->setAccessibleName("Kestrelbay main window content");
    // The page follows the viewport's width and the horizontal bar stays off, so content narrows
    // with the window instead of scrolling sideways.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    page_ = new QWidget;
    page_->setObjectName("mainPage");
    pageLayout_ = new QVBoxLayout(page_);
    scroll_->setWidget(page_);
    columnLayout_->addWidget(scroll_, 1);
    root_->addWidget(column_, 1);
    // compact_ starts false and this places the wide layout, so the applyCompact call below
    // rearranges again only when the face starts at the stacking width or narrower.
    arrange(false);

    ViewState& state = session_->state();
    connect(&state, &ViewState::statusChanged, this,
            [this] { status_->setText(QString::fromStdString(session_->state().status())); });
    // statusChanged fires only on later writes, so the current text is copied once here.
    status_->setText(QString::fromStdString(state.status()));

    connect(overviewNav_, &QPushButton::clicked, this, [this] { showSection(Section::Overview); });
    connect(settingsNav_, &QPushButton::clicked, this, [this] { showSection(Section::Settings); });
    // The dashboard link opens through the shell in the outside browser, not inside the face.
    connect(dashboard_, &QPushButton::clicked, this,
            [this] { session_->shell().openExternalUrl(std::string(config::kDashboardUrl)); });

    // Keyboard order: sections, header links, then the shown section.
    setTabOrder(overviewNav_, settingsNav_);
    setTabOrder(settingsNav_, statusCard_->checkButton());
    setTabOrder(statusCard_->checkButton(), dashboard_);
    setTabOrder(dashboard_, versionButton_);
    setTabOrder(versionButton_, overview_->connectCloudButton());
    // The Updates group sits above the Save settings button.
    setTabOrder(settings_->resetTokenButton(), updatesGroup_->checkButton());
    setTabOrder(updatesGroup_->checkButton(), updatesGroup_->historyButton());
    setTabOrder(updatesGroup_->historyButton(), updatesGroup_->installButton());
    setTabOrder(updatesGroup_->installButton(), settings_->saveButton());

    // section_ already holds Overview, so no sectionChanged is emitted here; the call still sets
    // the title, the nav icons and the section visibility.
    showSection(Section::Overview);
    applyCompact(width() <= kStackWidth);
    // Only a session with a notification center gets a toast; otherwise toast_ stays null and
    // uploadToast returns null.
    if (session_->notifications())
        toast_ = new UploadToast(session_->shell(), *session_->notifications(), this);
}

MainFace::~MainFace() {
    // The widgets go before the session whose state they show.
    delete toast_;
    // Deleting the scroll area also deletes its page and whatever the current layout placed on
    // that page.
    delete scroll_;
}

QWidget* MainFace::buildSidebar() {
    QFrame* sidebar = makePanel();
    sidebar->setObjectName("sidebar");
    auto* layout = new QVBoxLayout(sidebar);
    layout->setContentsMargins(kPanelPadding, kPanelPadding, kPanelPadding, kPanelPadding);
    layout->setSpacing(16);

    auto* product = new QWidget;
    product->setObjectName("productBlock");
    auto* productLayout = new QHBoxLayout(product);
    productLayout->setContentsMargins(0, 0, 0, 0);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(makeLabel(qs(config::kProductName), "product"));
    names->addWidget(makeLabel("Desktop", "productSub"));
    productLayout->addLayout(names, 1);
    QLabel* pill = makeLabel("v" + qs(config::kVersion), "pill");
    pill->setObjectName("versionPill");
    productLayout->addWidget(pill, 0, Qt::AlignTop);
    layout->addWidget(product);

    auto* nav = new QWidget;
    nav->setObjectName("sectionNav");
    nav->setAccessibleName("Kestrelbay desktop sections");
    auto* navLayout = new QVBoxLayout(nav);
    navLayout->setContentsMargins(0, 0, 0, 0);
    navLayout->setSpacing(4);
    overviewNav_ = makeNavButton("Overview", "check-circle", nav);
    overviewNav_->setObjectName("navOverview");
    settingsNav_ = makeNavButton("Settings", "gear", nav);
    settingsNav_->setObjectName("navSettings");
    navLayout->addWidget(overviewNav_);
    navLayout->addWidget(settingsNav_);
    layout->addWidget(nav);

    layout->addWidget(makeSidebarCard(
        "keyboard", "Hotkeys",
        {"Print Screen, Ctrl+Shift+5, and Alt+Shift+D start capture.",
         "In capture: C copies, S saves, Shift+S saves as, U uploads, Esc cancels."}));
    layout->addWidget(
        makeSidebarCard("folder-open", "Local save",
                        {"Quick save writes PNG files to " + quickSaveFolderText() + "."}));
    // The stretch pushes the status card to the bottom of the sidebar.
    layout->addStretch(1);
    statusCard_ = new StatusCard(*session_);
    layout->addWidget(statusCard_);
    return sidebar;
}

QWidget* MainFace::buildHeader() {
    auto* header = new QWidget;
    header->setObjectName("header");
    // A direction-switchable box rather than a fixed horizontal one, so applyCompact can stack the
    // titles above the buttons.
    header_ = new QBoxLayout(QBoxLayout::LeftToRight, header);
    header_->setContentsMargins(kShadowRoom, 0, kOuterMargin, 0);
    header_->setSpacing(12);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    title_ = makeLabel({}, "title");
    title_->setObjectName("sectionTitle");
    status_ = makeLabel({}, "status");
    status_->setObjectName("statusLine");
    // Its name stays its text, so that a screen reader reads the outcome itself.
    status_->setAccessibleDescription("Status");
    // Lets the header narrow below the width of a long status text.
    status_->setMinimumWidth(0);
    // Said once, for as long as the program runs: changes go nowhere but memory.
    const QString notice = QString::fromStdString(session_->store().notice());
    storeNotice_ = makeLabel(notice, "notice");
    storeNotice_->setObjectName("storeNotice");
    // An empty notice means settings can be saved, and the label is hidden.
    storeNotice_->setVisible(!notice.isEmpty());
    titles->addWidget(title_);
    titles->addWidget(status_);
    titles->addWidget(storeNotice_);
    header_->addLayout(titles, 1);

    // Also direction-switchable, so that in the stacked layout the buttons go one under the other.
    headerButtons_ = new QBoxLayout(QBoxLayout::LeftToRight);
    headerButtons_->setSpacing(8);
    dashboard_ = makeButton("Web dashboard", ButtonKind::Secondary, "external-link");
    dashboard_->setObjectName("webDashboard");
    headerButtons_->addWidget(dashboard_);
    versionButton_ = makeVersionButton(*session_);
    headerButtons_->addWidget(versionButton_);
    header_->addLayout(headerButtons_);
    return header;
}

void MainFace::showSection(Section section) {
    // Compared before section_ is overwritten; only a real switch emits sectionChanged below.
    const bool changed = section != section_;
    section_ = section;
    const bool settings = section == Section::Settings;
    title_->setText(settings ? "Settings" : "Overview");
    markCurrent(overviewNav_, !settings);
    markCurrent(settingsNav_, settings);
    overview_->setVisible(!settings);
    settings_->setVisible(settings);
    if (changed) emit sectionChanged(section);
}

void MainFace::openSettings() {
    // When Settings is already shown, the form is scrolled into view instead. The status is
    // written on every call, and setStatus always emits, so the same text is announced again.
    if (section_ == Section::Settings)
        scrollToSettings();
    else
        showSection(Section::Settings);
    session_->state().setStatus(std::string(status::kConnectionSettings));
}

void MainFace::scrollToSettings() {
    // The layout must have placed the form before its top can be measured.
    page_->layout()->activate();
    QScrollBar* bar = scroll_->verticalScrollBar();
    // The form's top in page coordinates, clamped to the scroll range; for example, a form at y
    // 900 with a bar maximum of 600 gives 600.
    const int target =
        qBound(bar->minimum(), settings_->mapTo(page_, QPoint(0, 0)).y(), bar->maximum());
    // A running scroll is stopped first; DeleteWhenStopped deletes it and the QPointer becomes
    // null, so a second request never fights the first.
    if (scrolling_) scrolling_->stop();
    // Already at the target, so no animation is made.
    if (bar->value() == target) return;
    auto* animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(320);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(bar->value());
    animation->setEndValue(target);
    scrolling_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void MainFace::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The boundary width itself counts as compact.
    applyCompact(event->size().width() <= kStackWidth);
}

void MainFace::applyCompact(bool compact) {
    // arrange runs only on a real change because it moves widgets between layouts; the directions
    // and the sections' compact flags are set on every call.
    const bool changed = compact != compact_;
    compact_ = compact;
    if (changed) arrange(compact);
    header_->setDirection(compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    headerButtons_->setDirection(compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    settings_->setCompact(compact);
    overview_->setCompact(compact);
    if (changed) emit compactChanged(compact);
}

void MainFace::arrange(bool compact) {
    // Each part is first removed from every layout that could hold it; removeWidget does nothing
    // for a widget the layout lacks. This way each part ends up in exactly one layout, whichever
    // layout held it before.
    sideLayout_->removeWidget(sidebar_);
    columnLayout_->removeWidget(headerWidget_);
    for (QWidget* part : {sidebar_, headerWidget_, sections_}) pageLayout_->removeWidget(part);
    if (compact) {
        root_->setContentsMargins(0, 0, 0, 0);
        root_->setSpacing(0);
        pageLayout_->setContentsMargins(kOuterMargin, kOuterMargin, kOuterMargin, kOuterMargin);
        pageLayout_->setSpacing(kStackedGap);
        // The wide layout's setFixedWidth set both the minimum and the maximum, so both are undone
        // before the sidebar stretches across the page.
        sidebar_->setMinimumWidth(0);
        sidebar_->setMaximumWidth(QWIDGETSIZE_MAX);
        // In the stacked layout the sidebar, the header and the sections scroll together on the
        // page, in this order.
        pageLayout_->addWidget(sidebar_);
        pageLayout_->addWidget(headerWidget_);
        pageLayout_->addWidget(sections_);
        header_->setContentsMargins(0, 0, 0, 0);
    } else {
        // The panels' shadows need a few pixels inside the scrolled area.
        root_->setContentsMargins(kOuterMargin, kOuterMargin, 0, 0);
        root_->setSpacing(kColumnGap - kShadowRoom);
        // The sidebar keeps a fixed width beside the column, which takes all the stretch.
        sidebar_->setFixedWidth(kSidebarWidth);
        sideLayout_->addWidget(sidebar_);
        // Index 0 puts the header above the scroll area, so it stays fixed while only the sections
        // scroll.
        columnLayout_->insertWidget(0, headerWidget_);
        pageLayout_->setContentsMargins(kShadowRoom, kShadowRoom, kOuterMargin, kOuterMargin);
        pageLayout_->setSpacing(0);
        pageLayout_->addWidget(sections_);
        header_->setContentsMargins(kShadowRoom, 0, kOuterMargin, 0);
    }
}

json::Value MainFace::describe() {
    // Never the token itself: only whether one is typed.
    const ViewState& state = session_->state();
    // Keyed by control name, each value being the control's screen rectangle from rectOf.
    json::Value::Object widgets;
    widgets.push_back({"navOverview", rectOf(overviewNav_)});
    widgets.push_back({"navSettings", rectOf(settingsNav_)});
    widgets.push_back({"apiUrl", rectOf(settings_->apiUrlField())});
    widgets.push_back({"apiToken", rectOf(settings_->apiTokenField())});
    widgets.push_back({"launchAtLogin", rectOf(settings_->launchAtLoginBox())});
    widgets.push_back({"saveSettings", rectOf(settings_->saveButton())});
    widgets.push_back({"resetToken", rectOf(settings_->resetTokenButton())});
    widgets.push_back({"refreshHistory", rectOf(overview_->refreshButton())});
    widgets.push_back({"checkUpdates", rectOf(statusCard_->checkButton())});
    widgets.push_back({"installUpdate", rectOf(overview_->installButton())});

    // The recent uploads as shown, each with its thumbnail's state and its buttons.
    json::Value::Array uploads;
    for (const main::HistoryRow* row : overview_->rows()) {
        // The index is taken before the push, so keys such as thumbnail0 and delete0 match the
        // entry's position in the uploads array.
        const std::size_t index = uploads.size();
        uploads.push_back(
            json::Value::object({{"id", row->id()},
                                 {"title", row->titleButton()->text().toStdString()},
                                 {"thumbnail", row->thumbnailBox()->property("loaded").toBool()}}));
        widgets.push_back({"thumbnail" + std::to_string(index), rectOf(row->thumbnailBox())});
        widgets.push_back({"delete" + std::to_string(index), rectOf(row->deleteButton())});
        widgets.push_back({"remove" + std::to_string(index), rectOf(row->removeButton())});
    }

    json::Value::Object out;
    out.push_back({"loaded", session_->loaded()});
    out.push_back({"section", section_ == Section::Settings ? "settings" : "overview"});
    out.push_back({"status", status_->text().toStdString()});
    out.push_back({"storeNotice", storeNotice_->text().toStdString()});
    out.push_back({"apiUrl", settings_->apiUrlField()->text().toStdString()});
    // Only whether the token field is empty goes out, never its text.
    out.push_back({"tokenTyped", !settings_->apiTokenField()->text().isEmpty()});
    out.push_back({"server", settings_->serverLine().toStdString()});
    out.push_back({"token", settings_->tokenLine().toStdString()});
    out.push_back({"installId", settings_->installIdLine().toStdString()});
    out.push_back({"launchAtLogin", state.launchAtLogin()});
    out.push_back({"saving", state.saving()});
    out.push_back({"compact", compact_});
    out.push_back({"scroll", scroll_->verticalScrollBar()->value()});
    // True only when a toast exists, currently has a card and is visible.
    out.push_back({"toast", toast_ && toast_->card() && toast_->isVisible()});
    out.push_back({"uploads", json::Value(std::move(uploads))});
    out.push_back({"appStatus", statusCard_->line().toStdString()});
    out.push_back({"updatePanel", overview_->updatePanel()->isVisible()});
    out.push_back({"updateNote", overview_->updateNote()->text().toStdString()});
    out.push_back({"widgets", json::Value(std::move(widgets))});
    return json::Value(std::move(out));
}

}  // namespace kb::views
