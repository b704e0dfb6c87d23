/*
 * Builds the main face's overview as four stacked panels: the cloud connection, an available
 * update, the recent upload history, and a capture hint with the auto-start checkbox. The section
 * holds references to the session and the upload list. Its show… methods redraw each panel from
 * their state; the constructor calls them once and then ties them to the state's change signals.
 * History rows are rebuilt only when a key made from the shown entries, busy flag, layout mode and
 * thumbnails changes. Each rebuild threads the new rows' buttons into the tab order between
 * Refresh and the checkbox. setCompact and resizes switch layouts between side by side and
 * stacked.
 */
#include "views/main/overview_section.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "kestrelbay/build_config.h"
#include "shell_client/shell_client.h"
#include "views/common/cloud/time_texts.h"
#include "views/common/cover_image.h"
#include "views/common/icons.h"
#include "views/common/settings_operations.h"
#include "views/common/shown_text.h"
#include "views/common/size_text.h"
#include "views/common/update_operations.h"
#include "views/common/view_session.h"
#include "views/main/main_style.h"
#include "views/main/main_widgets.h"
#include "views/main/update_controls.h"

namespace kb::views::main {

namespace {

constexpr QSize kThumbnail{kThumbnailWidth, kThumbnailHeight};
// Wide rows use the full thumbnail box; compact rows keep its height but narrow it to 64 pixels.
constexpr int kCompactThumbnailWidth = 64;
constexpr int kBadgeSize = 42;
constexpr int kTileSize = 44;
// Narrower than this, the history panel's search row goes under its heading.
constexpr int kTitleRowWidth = 660;

// Icon-only buttons show no text, so the label becomes their tooltip and accessible name;
// autoDefault lets Enter press a focused one, as makeButton does.
QPushButton* makeIconButton(const QString& label, const QString& iconName, const QColor& color) {
    auto* button = new QPushButton;
    button->setProperty("kind", "icon");
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(true);
    button->setIcon(icon(iconName, color, 16));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(label);
    button->setAccessibleName(label);
    return button;
}

// Takes the text as it is at this moment; a later setText leaves the tooltip and accessible name
// unchanged.
void nameAfterLabel(QPushButton* button) {
    button->setToolTip(button->text());
    button->setAccessibleName(button->text());
}

// The image scaled to cover the box, centred, the overflow cut off.
QPixmap coverPixmap(const QImage& image, QSize box, qreal ratio) {
    // The box is in device-independent pixels; it is scaled up first, so a 64-wide box at ratio
    // 1.5 is cropped to 96 device pixels. Setting the ratio back then lays the pixmap out at 64.
    const QSize device(qRound(box.width() * ratio), qRound(box.height() * ratio));
    QPixmap out = QPixmap::fromImage(coverImage(image, device));
    out.setDevicePixelRatio(ratio);
    return out;
}

// Guarded by the list: the session outlives it.
GuardedTask refreshWithWorkingSettings(RecentUploads& uploads, ViewSession& session) {
    // The refresh starts only after the session has answered with a connection, and it uses that
    // answer.
    const Connection connection = co_await session.requestConnection();
    co_await uploads.refresh(connection);
}

}  // namespace

// The row keeps only the entry's id as a member; title, link and details are copied into its
// widgets and lambdas, so the entry is not needed after construction.
HistoryRow::HistoryRow(const UploadEntry& entry, const QImage* thumbnail, bool busy, bool compact,
                       QWidget* parent)
    : QFrame(parent), id_(entry.id) {
    setObjectName("historyRow");
    setProperty("card", "row");
    const std::string& title = entry.title;
    // An entry without a share URL counts as having an empty one. That leaves out the link line
    // and the Open button, makes a title click do nothing, and makes Copy copy the id.
    const std::string shareUrl = entry.shareUrl.value_or(std::string());

    thumbnail_ = new QLabel;
    thumbnail_->setObjectName("historyThumbnail");
    thumbnail_->setAlignment(Qt::AlignCenter);
    const QSize box(compact ? kCompactThumbnailWidth : kThumbnail.width(), kThumbnail.height());
    thumbnail_->setFixedSize(box);
    // A missing or null thumbnail is replaced by a monitor icon; the "loaded" property records
    // which of the two is shown.
    if (thumbnail && !thumbnail->isNull()) {
        thumbnail_->setPixmap(coverPixmap(*thumbnail, box, devicePixelRatioF()));
        thumbnail_->setProperty("loaded", true);
    } else {
        thumbnail_->setPixmap(iconPixmap("monitor", colors::kSecondary, 22, devicePixelRatioF()));
        thumbnail_->setProperty("loaded", false);
    }

    title_ = new ElidedButton(qs(title));
    title_->setObjectName("historyTitle");
    title_->setProperty("kind", "text");
    title_->setFlat(true);
    title_->setToolTip(qs(title));
    title_->setAccessibleName(qs(title));
    title_->setCursor(shareUrl.empty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // With a known size the text reads "size - date"; without one it reads " - date" with a
    // leading space, because the separator is always appended.
    QString details = entry.fileSize ? qs(sizeText(*entry.fileSize)) : QString();
    details += " - " + cloud::localDateTimeText(entry.createdAt);
    details_ = new ElidedLabel(details);
    details_->setProperty("role", "secondary");
    details_->setTextFormat(Qt::PlainText);
    details_->setObjectName("historyDetails");

    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(title_, 0, Qt::AlignLeft);
    text->addWidget(details_);
    if (!shareUrl.empty()) {
        link_ = new ElidedButton(qs(shareUrl));
        link_->setObjectName("historyLink");
        link_->setProperty("kind", "link");
        link_->setFlat(true);
        link_->setCursor(Qt::PointingHandCursor);
        link_->setToolTip(qs(shareUrl));
        link_->setAccessibleName(qs(shareUrl));
        text->addWidget(link_, 0, Qt::AlignLeft);
        // The lambdas capture shareUrl by value, so the string stays valid after the constructor
        // returns.
        connect(link_, &QPushButton::clicked, this, [this, shareUrl] { emit openLink(shareUrl); });
        connect(title_, &QPushButton::clicked, this, [this, shareUrl] { emit openLink(shareUrl); });
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    if (!shareUrl.empty()) {
        open_ = makeIconButton("Open link", "external-link", colors::kText);
        open_->setObjectName("historyOpen");
        buttons->addWidget(open_);
        connect(open_, &QPushButton::clicked, this, [this, shareUrl] { emit openLink(shareUrl); });
    }
    copy_ = makeIconButton(shareUrl.empty() ? "Copy ID" : "Copy link", "copy", colors::kText);
    copy_->setObjectName("historyCopy");
    buttons->addWidget(copy_);
    // Copy takes the link when there is one and the id otherwise, matching its label.
    const std::string copied = shareUrl.empty() ? id_ : shareUrl;
    connect(copy_, &QPushButton::clicked, this, [this, copied] { emit copyText(copied); });
    delete_ = makeIconButton("Delete from server", "trash", colors::kDanger);
    delete_->setObjectName("historyDelete");
    delete_->setProperty("danger", true);
    // Only Delete is disabled while the upload list is busy; Remove stays enabled.
    delete_->setEnabled(!busy);
    buttons->addWidget(delete_);
    connect(delete_, &QPushButton::clicked, this, [this] { emit deleteRequested(id_); });
    remove_ = makeIconButton("Remove from desktop history", "cross", colors::kText);
    remove_->setObjectName("historyRemove");
    buttons->addWidget(remove_);
    connect(remove_, &QPushButton::clicked, this, [this] { emit removeRequested(id_); });

    // Compact rows put the buttons on their own line below the thumbnail and text, pushed right by
    // a leading stretch. Wide rows keep everything on one line, with the buttons at the end.
    if (compact) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(10, 10, 10, 10);
        layout->setSpacing(8);
        auto* top = new QHBoxLayout;
        top->setSpacing(12);
        top->addWidget(thumbnail_, 0, Qt::AlignTop);
        top->addLayout(text, 1);
        layout->addLayout(top);
        buttons->insertStretch(0, 1);
        layout->addLayout(buttons);
    } else {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(10, 10, 10, 10);
        layout->setSpacing(12);
        layout->addWidget(thumbnail_, 0, Qt::AlignVCenter);
        layout->addLayout(text, 1);
        layout->addLayout(buttons);
    }
    // Long titles and links are cut with an ellipsis rather than widening the row.
    for (QWidget* w : {static_cast<QWidget*>(title_), static_cast<QWidget*>(details_)})
        w->setMinimumWidth(0);
    // An Ignored horizontal policy lets the layout give these widgets less than their text's
    // width; their paint events then elide the text to the width they get.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    if (link_) link_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    details_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

// The panels are built before the connects and show calls below, since both use member pointers
// that the build functions set; autoStart_, for one, exists only after buildCaptureBar.
OverviewSection::OverviewSection(ViewSession& session, RecentUploads& uploads, QWidget* parent)
    : QWidget(parent), session_(session), uploads_(uploads) {
    setObjectName("overviewSection");
    setAccessibleName("Overview");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    layout->addWidget(buildConnectionPanel());
    layout->addWidget(buildUpdatePanel());
    layout->addWidget(buildHistoryPanel());
    layout->addWidget(buildCaptureBar());

    ViewState& state = session_.state();
    // A token change affects both the connection panel and which empty-history text is shown, so
    // both are redrawn.
    connect(&state, &ViewState::workingTokenChanged, this, [this] {
        showConnection();
        showHistory();
    });
    connect(&state, &ViewState::newerReleaseChanged, this, &OverviewSection::showRelease);
    connect(&state, &ViewState::installingChanged, this, &OverviewSection::showInstalling);
    connect(&state, &ViewState::updateProgressChanged, this, &OverviewSection::showProgress);
    // The state drives the checkbox through setChecked, which does not emit clicked, so this does
    // not loop back through the clicked handler to the session.
    connect(&state, &ViewState::launchAtLoginChanged, autoStart_, &QCheckBox::setChecked);
    connect(&uploads_, &RecentUploads::changed, this, &OverviewSection::showHistory);
    // Draws each part once from the current state, since the signals report only later changes.
    showConnection();
    showRelease();
    showInstalling();
    showHistory();
    autoStart_->setChecked(state.launchAtLogin());
}

QWidget* OverviewSection::buildConnectionPanel() {
    QFrame* panel = makePanel();
    panel->setObjectName("connectionPanel");
    // A QBoxLayout rather than a fixed-direction one, so setCompact can turn it top to bottom.
    connectionLayout_ = new QBoxLayout(QBoxLayout::LeftToRight, panel);
    connectionLayout_->setContentsMargins(kPanelPadding, kPanelPadding, kPanelPadding,
                                          kPanelPadding);
    connectionLayout_->setSpacing(16);
    badge_ = new QLabel;
    badge_->setObjectName("connectionBadge");
    badge_->setFixedSize(kBadgeSize, kBadgeSize);
    badge_->setAlignment(Qt::AlignCenter);
    connectionLayout_->addWidget(badge_, 0, Qt::AlignTop);

    auto* text = new QVBoxLayout;
    text->setSpacing(6);
    connectionHeading_ = makeLabel({}, "heading");
    connectionHeading_->setObjectName("connectionHeading");
    connectionText_ = makeLabel({}, "secondary");
    connectionText_->setObjectName("connectionText");
    text->addWidget(connectionHeading_);
    text->addWidget(connectionText_);
    connectionButtons_ = new QWidget;
    connectionButtonsLayout_ = new QBoxLayout(QBoxLayout::LeftToRight, connectionButtons_);
    connectionButtonsLayout_->setContentsMargins(0, 6, 0, 0);
    connectionButtonsLayout_->setSpacing(8);
    connectCloud_ = makeButton("Connect cloud", ButtonKind::Primary, "gear");
    connectCloud_->setObjectName("connectCloud");
    createAccount_ = makeButton("Create account", ButtonKind::Secondary, "external-link");
    createAccount_->setObjectName("overviewCreateAccount");
    connectionButtonsLayout_->addWidget(connectCloud_);
    connectionButtonsLayout_->addWidget(createAccount_);
    connectionButtonsLayout_->addStretch(1);
    text->addWidget(connectionButtons_);
    connectionLayout_->addLayout(text, 1);

    connect(connectCloud_, &QPushButton::clicked, this, [this] { emit connectCloudRequested(); });
    connect(createAccount_, &QPushButton::clicked, this,
            [this] { session_.shell().openExternalUrl(std::string(config::kSignUpUrl)); });
    return panel;
}

QWidget* OverviewSection::buildUpdatePanel() {
    updatePanel_ = makePanel();
    updatePanel_->setObjectName("updatePanel");
    auto* layout = new QVBoxLayout(updatePanel_);
    layout->setContentsMargins(kPanelPadding, kPanelPadding, kPanelPadding, kPanelPadding);
    layout->setSpacing(8);
    QWidget* heading = makeHeading("download", {}, "heading");
    // The heading row's second label holds the text.
    const auto labels = heading->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    updateHeading_ = labels.back();
    updateHeading_->setObjectName("updateHeading");
    layout->addWidget(heading);
    updateNote_ = makeLabel({}, "secondary");
    updateNote_->setObjectName("updateNote");
    layout->addWidget(updateNote_);
    progress_ = new QProgressBar;
    progress_->setObjectName("updateProgress");
    progress_->setTextVisible(true);
    progress_->setAccessibleName("Update download");
    layout->addWidget(progress_);

    updateButtons_ = new QBoxLayout(QBoxLayout::LeftToRight);
    updateButtons_->setSpacing(8);
    versionHistory_ = makeButton("Version history", ButtonKind::Secondary, "external-link");
    versionHistory_->setObjectName("versionHistory");
    install_ = makeButton("Install update", ButtonKind::Primary, "download");
    install_->setObjectName("installUpdate");
    nameAfterLabel(install_);
    explainInstallRoute(install_, session_);
    updateButtons_->addWidget(versionHistory_);
    updateButtons_->addWidget(install_);
    updateButtons_->addStretch(1);
    layout->addLayout(updateButtons_);
    // The spinner runs on the install button in white, to match that button's icon.
    spinner_ = new ButtonSpinner(install_, colors::kWhite);

    connect(versionHistory_, &QPushButton::clicked, this, [this] { openChangeLog(session_); });
    connect(install_, &QPushButton::clicked, this, [this] { installUpdate(session_); });
    return updatePanel_;
}

QWidget* OverviewSection::buildHistoryPanel() {
    QFrame* panel = makePanel();
    panel->setObjectName("historyPanel");
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(kPanelPadding, kPanelPadding, kPanelPadding, kPanelPadding);
    layout->setSpacing(12);

    historyTitle_ = new QBoxLayout(QBoxLayout::LeftToRight);
    historyTitle_->setSpacing(12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(makeHeading("pencil", "Recent uploads", "heading"));
    titles->addWidget(makeLabel("Your recently uploaded screenshots", "secondary"));
    historyTitle_->addLayout(titles, 1);
    searchRow_ = new QBoxLayout(QBoxLayout::LeftToRight);
    searchRow_->setSpacing(8);
    search_ = new QLineEdit;
    search_->setObjectName("historySearch");
    search_->setPlaceholderText("Search history");
    search_->setAccessibleName("Search history");
    // This minimum holds only in wide mode; setCompact drops it to 0.
    search_->setMinimumWidth(220);
    // The field's two inner buttons are named for screen readers, as its other buttons.
    QAction* magnifier =
        search_->addAction(icon("search", colors::kSecondary, 16), QLineEdit::LeadingPosition);
    magnifier->setText("Search history");
    search_->setClearButtonEnabled(true);
    // The clear button is found by Qt's internal object name; if no child matches, the button
    // keeps Qt's own text.
    if (auto* clear = search_->findChild<QAction*>("_q_qlineeditclearaction"))
        clear->setText("Clear search");
    refresh_ = makeButton("Refresh", ButtonKind::Secondary, "refresh");
    refresh_->setObjectName("historyRefresh");
    searchRow_->addWidget(search_, 1);
    searchRow_->addWidget(refresh_);
    historyTitle_->addLayout(searchRow_);
    layout->addLayout(historyTitle_);

    entries_ = new QVBoxLayout;
    entries_->setSpacing(8);
    layout->addLayout(entries_);
    empty_ = makeLabel({}, "empty");
    empty_->setObjectName("historyEmpty");
    empty_->setAlignment(Qt::AlignCenter);
    layout->addWidget(empty_);

    // Each keystroke filters again, but rows are rebuilt only when the key in showHistory changes.
    connect(search_, &QLineEdit::textChanged, this, &OverviewSection::showHistory);
    connect(refresh_, &QPushButton::clicked, this,
            [this] { refreshWithWorkingSettings(uploads_, session_); });
    return panel;
}

QWidget* OverviewSection::buildCaptureBar() {
    QFrame* bar = makePanel();
    bar->setObjectName("captureBar");
    captureLayout_ = new QBoxLayout(QBoxLayout::LeftToRight, bar);
    captureLayout_->setContentsMargins(kPanelPadding, 14, kPanelPadding, 14);
    captureLayout_->setSpacing(14);
    auto* tile = new QLabel;
    tile->setObjectName("captureTile");
    tile->setFixedSize(kTileSize, kTileSize);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(iconPixmap("crop", colors::kWhite, 22, devicePixelRatioF()));
    captureLayout_->addWidget(tile, 0, Qt::AlignVCenter);
    captureLayout_->addWidget(
        makeLabel("Use the tray icon, Print Screen, Ctrl+Shift+5, or Alt+Shift+D to capture "
                  "screenshots anytime."),
        1);
    autoStart_ = new QCheckBox("Auto start on login");
    autoStart_->setObjectName("autoStart");
    captureLayout_->addWidget(autoStart_);
    // clicked fires only on user action, so state-driven setChecked calls never reach the session
    // from here.
    connect(autoStart_, &QCheckBox::clicked, this,
            [this](bool checked) { toggleLaunchAtLogin(session_, checked); });
    return bar;
}

void OverviewSection::showConnection() {
    const bool connected = session_.state().connected();
    // The "connected" property selects the sheet's filled badge; because it changes after polish,
    // restyle has to follow.
    badge_->setProperty("connected", connected);
    badge_->setPixmap(iconPixmap("check-circle",
                                 connected ? colors::kWhite : QColor(0x64, 0x74, 0x8b), 24,
                                 devicePixelRatioF()));
    restyle(badge_);
    connectionHeading_->setText(connected ? "Cloud upload connected" : "Ready for local capture");
    connectionText_->setText(
        connected ? "Kestrelbay can upload captures, create private links, and sync your "
                    "screenshot history."
                  : "Capture, annotate, copy, and save PNG files now. Connect cloud only when "
                    "you want upload history and private links.");
    // Connect cloud and Create account are shown only while not connected.
    connectionButtons_->setVisible(!connected);
}

void OverviewSection::showRelease() {
    const auto& release = session_.state().newerRelease();
    // The whole panel hides when no newer release is known; its texts then keep their last values.
    updatePanel_->setVisible(release.has_value());
    if (!release) return;
    updateHeading_->setText("Update v" + QString::fromStdString(release->version) + " available");
    // Only the first note is shown; when there are no notes, a fixed line is shown instead.
    updateNote_->setText(release->notes.empty()
                             ? QString("Download the newest Kestrelbay installer.")
                             : QString::fromStdString(shownText(release->notes.front())));
}

void OverviewSection::showInstalling() {
    const bool installing = session_.state().installing();
    install_->setEnabled(!installing);
    // The button, spinner and bar all follow one flag. The bar is refreshed at once so it never
    // shows a range from an earlier install.
    spinner_->setSpinning(installing, icon("download", colors::kWhite, 16));
    progress_->setVisible(installing);
    showProgress();
}

void OverviewSection::showProgress() {
    const ViewState& state = session_.state();
    const std::uint64_t total = state.updateTotal();
    const std::uint64_t received = state.updateReceived();
    if (total == 0) {
        progress_->setRange(0, 0);  // size not known yet: a busy bar
        // With no known total, the bar's text shows only the bytes received so far.
        progress_->setFormat(QString::fromStdString(sizeText(double(received))));
        return;
    }
    // Kept in kibibytes so that large files fit the bar's int range.
    progress_->setRange(0, int(total / 1024));
    // received is capped at total, so the bar never passes full. For example, 3145728 of 10485760
    // bytes gives a value of 3072 out of 10240.
    progress_->setValue(int(std::min(received, total) / 1024));
    progress_->setFormat(
        QString::fromStdString(sizeText(double(received)) + " of " + sizeText(double(total))));
}

void OverviewSection::showHistory() {
    const std::vector<UploadEntry> shown = uploads_.shownEntries(search_->text().toStdString());
    // Rows cost widgets, styling and thumbnail scaling: they are made again only when what
    // they show changed, not for every thumbnail that arrives for an entry not shown.
    std::string shownKey = json::write(json::Value(sourcesOf(shown)));
    shownKey += uploads_.busy() ? "|busy" : "|idle";
    shownKey += compact_ ? "|compact" : "|wide";
    // Each shown entry adds its thumbnail's cache key, or 0 when it has none, so a thumbnail
    // arriving for a shown entry changes the key and rebuilds the rows.
    for (const UploadEntry& entry : shown) {
        const QImage* thumbnail = uploads_.thumbnail(entry.id);
        shownKey += "|" + std::to_string(thumbnail ? thumbnail->cacheKey() : 0);
    }
    if (shownKey != shownKey_) {
        shownKey_ = std::move(shownKey);
        makeRows(shown);
    }
    // The empty text is refreshed on every call, even when the rows are kept, because a connection
    // change alters it without changing any row.
    showEmptyText();
}

void OverviewSection::makeRows(const std::vector<UploadEntry>& shown) {
    // Old rows are deleted outright, and their connections end with them.
    for (HistoryRow* row : rows_) delete row;
    rows_.clear();
    for (const UploadEntry& entry : shown) {
        auto* row = new HistoryRow(entry, uploads_.thumbnail(entry.id), uploads_.busy(), compact_);
        connect(row, &HistoryRow::openLink, this,
                [this](const std::string& url) { session_.shell().openExternalUrl(url); });
        connect(row, &HistoryRow::copyText, this,
                [this](const std::string& text) { session_.shell().copyTextToClipboard(text); });
        connect(row, &HistoryRow::deleteRequested, this,
                [this](const std::string& id) { uploads_.deleteFromServer(id); });
        connect(row, &HistoryRow::removeRequested, this,
                [this](const std::string& id) { uploads_.removeFromDesktopHistory(id); });
        // Adding the row to the layout reparents it into the panel, so the row is shown there and
        // deleted with it.
        entries_->addWidget(row);
        rows_.push_back(row);
    }
    // New rows would come last in the keyboard order; they belong after Refresh.
    QWidget* previous = refresh_;
    for (HistoryRow* row : rows_) {
        for (QWidget* w :
             {static_cast<QWidget*>(row->titleButton()), static_cast<QWidget*>(row->linkButton()),
              static_cast<QWidget*>(row->openButton()), static_cast<QWidget*>(row->copyButton()),
              static_cast<QWidget*>(row->deleteButton()),
              static_cast<QWidget*>(row->removeButton())}) {
            if (!w) continue;
            // Buttons a row lacks, the link and Open when there is no share URL, are skipped so
            // the chain stays unbroken.
            setTabOrder(previous, w);
            previous = w;
        }
    }
    // The chain ends at the auto-start checkbox, so Tab goes from the last row's last button to
    // it.
    setTabOrder(previous, autoStart_);
}

void OverviewSection::showEmptyText() {
    if (!rows_.empty()) {
        empty_->hide();
        return;
    }
    // No rows but a non-empty history means the search filtered everything out; otherwise the text
    // depends on whether the cloud is connected.
    if (!uploads_.history().empty())
        empty_->setText("No recent uploads match this search.");
    else if (session_.state().connected())
        empty_->setText(
            "No uploads yet. Use the tray icon or hotkey to capture your first "
            "screenshot.");
    else
        empty_->setText(
            "No cloud uploads yet. Capture locally anytime, or connect cloud in "
            "Settings to create private links.");
    empty_->show();
}

void OverviewSection::setCompact(bool compact) {
    // The change is noted before compact_ is overwritten, and only a real change rebuilds the
    // rows, since each row is laid out for one mode.
    const bool changed = compact != compact_;
    compact_ = compact;
    const auto direction = compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    connectionLayout_->setDirection(direction);
    connectionButtonsLayout_->setDirection(direction);
    updateButtons_->setDirection(direction);
    searchRow_->setDirection(direction);
    captureLayout_->setDirection(direction);
    search_->setMinimumWidth(compact ? 0 : 220);
    fitTitleRow();
    // Rows bake in their layout mode, so a change of mode has to rebuild them.
    if (changed) showHistory();
}

void OverviewSection::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Width alone can stack the history title row, so it is checked again on every resize.
    fitTitleRow();
}

void OverviewSection::fitTitleRow() {
    // In wide mode, a width of 659 puts the search row under the heading, while 660 keeps it
    // beside the heading; compact mode always stacks.
    const bool under = compact_ || width() < kTitleRowWidth;
    historyTitle_->setDirection(under ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

}  // namespace kb::views::main
