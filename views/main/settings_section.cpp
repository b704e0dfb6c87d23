/*
 * Builds the Settings panel and keeps it in step with the session's view state. The constructor
 * stacks the groups made by the build methods, which create the child widgets and keep them in
 * members. It then wires the buttons and Enter keys, binds the fields to the state and sets the
 * tab order; the build methods must run first because every later step uses the pointers they set.
 * The URL and token fields push each keystroke into the working settings, and state signals push
 * replaced values back into the fields and the About lines. Capture choices are written to the
 * local store as soon as they are toggled, while the connection form goes through submit() and
 * saveSettings.
 */
#include "views/main/settings_section.h"

#include <QBoxLayout>
#include <QLocale>
#include <QPointer>
#include <algorithm>

#include "kestrelbay/build_config.h"
#include "shell_client/shell_client.h"
#include "views/capture/ocr/text_languages.h"
#include "views/common/base_url.h"
#include "views/common/icons.h"
#include "views/common/local_store.h"
#include "views/common/saved_settings.h"
#include "views/common/settings_operations.h"
#include "views/common/store_keys.h"
#include "views/common/view_session.h"
#include "views/main/main_style.h"
#include "views/main/main_widgets.h"

namespace kb::views::main {

namespace {

const QString kVersion = qs(config::kVersion);
// Serves both as the visible error label text and as the accessible description of a marked field;
// setMarked switches between it and "Required".
const QString kFillIn = QStringLiteral("Please fill out this field.");

}  // namespace

SettingsSection::SettingsSection(ViewSession& session, QWidget* parent)
    : QFrame(parent), session_(session) {
    setObjectName("settingsSection");
    makeIntoPanel(this);
    setMaximumWidth(kSettingsMaxWidth);
    setAccessibleName("Settings");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPanelPadding, kPanelPadding, kPanelPadding, kPanelPadding);
    layout->setSpacing(16);
    layout->addWidget(makeHeading("gear", "Settings", "heading"));
    layout->addWidget(buildConnection());
    layout->addWidget(makeRule());
    layout->addWidget(buildAbout());
    layout->addWidget(makeRule());
    layout->addWidget(buildTextGroup(
        "keyboard", "Hotkeys",
        "Print Screen, Ctrl+Shift+5, and Alt+Shift+D start capture. Arrow keys move the "
        "selection; Shift+arrow resizes it. In capture: C copies, S saves, Shift+S saves as, U "
        "uploads, Esc cancels."));
    layout->addWidget(makeRule());
    layout->addWidget(buildCapture());
    layout->addWidget(makeRule());
    layout->addWidget(buildTextGroup("folder-open", "Local save",
                                     "Quick save writes PNG files to " + quickSaveFolderText() +
                                         ". Save As lets you choose another location."));
    // Left empty here and filled from outside through updatesSlot(). Because it is added before
    // the save row, the Updates group always sits above the Save settings button.
    updatesSlot_ = new QVBoxLayout;
    updatesSlot_->setContentsMargins(0, 0, 0, 0);
    updatesSlot_->setSpacing(16);
    layout->addLayout(updatesSlot_);

    save_ = makeButton("Save settings", ButtonKind::Primary, "check-circle");
    save_->setObjectName("saveSettings");
    auto* saveRow = new QHBoxLayout;
    saveRow->setContentsMargins(0, 4, 0, 0);
    saveRow->addWidget(save_);
    saveRow->addStretch(1);
    layout->addLayout(saveRow);

    // Each 60 ms tick turns the spinner 30 degrees, so a full turn takes 12 ticks (720 ms), and
    // the modulo keeps the angle in 0..330. The timer only runs while showSaving(true) has started
    // it.
    spinner_.setInterval(60);
    connect(&spinner_, &QTimer::timeout, this, [this] {
        spinnerAngle_ = (spinnerAngle_ + 30) % 360;
        save_->setIcon(spinnerIcon(colors::kWhite, spinnerAngle_));
    });
    // Routed through submit() rather than saveSettings so the click gets the same empty-field
    // check and saving guard as Enter.
    connect(save_, &QPushButton::clicked, this, [this] { submit(); });
    connect(resetToken_, &QPushButton::clicked, this, [this] { resetToken(session_); });
    connect(createAccount_, &QPushButton::clicked, this, [this] { openPage(config::kSignUpUrl); });
    connect(getToken_, &QPushButton::clicked, this, [this] { openPage(config::kTokensUrl); });
    connect(launchAtLogin_, &QCheckBox::clicked, this,
            [this](bool checked) { toggleLaunchAtLogin(session_, checked); });
    // Enter in a field submits the form, as the button does.
    connect(apiUrl_, &QLineEdit::returnPressed, this, [this] { submit(); });
    connect(apiToken_, &QLineEdit::returnPressed, this, [this] { submit(); });

    // Must follow the build steps and the creation of save_, because it fills the fields, the
    // checkbox and the button's state at once.
    bindState();

    // Keyboard order follows the reading order.
    setTabOrder(createAccount_, getToken_);
    setTabOrder(getToken_, apiUrl_);
    setTabOrder(apiUrl_, apiToken_);
    setTabOrder(apiToken_, launchAtLogin_);
    setTabOrder(launchAtLogin_, resetToken_);
    setTabOrder(resetToken_, firstDisplay_);
    // With no language data installed textLanguages_ is empty, so the loop does nothing and save_
    // comes straight after the first-display box.
    QWidget* previous = firstDisplay_;
    for (QCheckBox* language : textLanguages_) {
        setTabOrder(previous, language);
        previous = language;
    }
    setTabOrder(previous, save_);
}

QWidget* SettingsSection::buildConnection() {
    auto* group = new QWidget;
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(makeLabel("Connection", "groupHeading"));

    QFrame* steps = makeCard(true);
    steps->setObjectName("cloudSteps");
    auto* stepsLayout = new QVBoxLayout(steps);
    stepsLayout->setContentsMargins(14, 12, 14, 14);
    stepsLayout->setSpacing(4);
    stepsLayout->addWidget(makeLabel("Cloud links in 3 steps", "cardHeading"));
    stepsLayout->addWidget(makeLabel("1. Create or sign in to your Kestrel Bay Cloud account."));
    stepsLayout->addWidget(makeLabel("2. Create a desktop API token in the cloud dashboard."));
    stepsLayout->addWidget(makeLabel("3. Paste that token below and save."));
    createAccount_ = makeButton("Create account", ButtonKind::Secondary);
    createAccount_->setObjectName("createAccount");
    getToken_ = makeButton("Get token", ButtonKind::Secondary);
    getToken_->setObjectName("getToken");
    // A plain QBoxLayout with a direction, kept as a member, so setCompact can turn the row into a
    // column later.
    linkButtons_ = new QBoxLayout(QBoxLayout::LeftToRight);
    linkButtons_->setContentsMargins(0, 8, 0, 0);
    linkButtons_->setSpacing(8);
    linkButtons_->addWidget(createAccount_);
    linkButtons_->addWidget(getToken_);
    linkButtons_->addStretch(1);
    stepsLayout->addLayout(linkButtons_);
    layout->addWidget(steps);

    apiUrl_ = new QLineEdit;
    apiUrl_->setObjectName("apiUrl");
    apiUrl_->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    // Hidden by buildField and only shown by setMarked, so it never shows before a failed submit.
    apiUrlError_ = makeLabel(kFillIn, "fieldError");
    layout->addWidget(buildField("API URL", apiUrl_, apiUrlError_));

    apiToken_ = new QLineEdit;
    apiToken_->setObjectName("apiToken");
    apiToken_->setEchoMode(QLineEdit::Password);
    apiToken_->setPlaceholderText("Paste token from cloud dashboard");
    apiToken_->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                   Qt::ImhNoAutoUppercase);
    apiTokenError_ = makeLabel(kFillIn, "fieldError");
    layout->addWidget(buildField("API token", apiToken_, apiTokenError_));
    // Qt 6.4's AT-SPI bridge gives a hidden field the plain text role; the description
    // says what it is (setMarked keeps saying it).
    apiToken_->setAccessibleDescription("Required; password field");

    launchAtLogin_ = new QCheckBox("Launch at login");
    launchAtLogin_->setObjectName("launchAtLogin");
    launchAtLogin_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(launchAtLogin_, 0, Qt::AlignLeft);
    return group;
}

QWidget* SettingsSection::buildCapture() {
    auto* group = new QWidget;
    group->setObjectName("captureGroup");
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(makeHeading("monitor", "Capture", "groupHeading"));
    layout->addWidget(makeLabel("A capture shows the display under the pointer.", "secondary"));
    firstDisplay_ = new QCheckBox("Always the first display");
    firstDisplay_->setObjectName("alwaysFirstDisplay");
    firstDisplay_->setCursor(Qt::PointingHandCursor);
    // Takes effect at the next capture; the capture view reads it then.
    firstDisplay_->setChecked(session_.store().get(keys::kAlwaysFirstDisplay) ==
                              std::optional<std::string>("true"));
    // Saves on every change, with no Save click needed; the result of the store write is ignored.
    connect(firstDisplay_, &QCheckBox::toggled, this, [this](bool checked) {
        (void)session_.store().set(keys::kAlwaysFirstDisplay, checked ? "true" : "false");
    });
    layout->addWidget(firstDisplay_, 0, Qt::AlignLeft);
    layout->addWidget(buildTextLanguages());
    return group;
}

QWidget* SettingsSection::buildTextLanguages() {
    namespace ocr = capture::ocr;
    auto* box = new QWidget;
    box->setObjectName("textLanguages");
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(makeLabel("Copy text reads:", "secondary"));
    // The installed list decides which ticks exist. With none, the method returns early with a
    // hint and textLanguages_ stays empty.
    const std::vector<std::string> installed = ocr::installedLanguages(ocr::defaultDataFolder());
    if (installed.empty()) {
        layout->addWidget(makeLabel("no language data (install tesseract-ocr-eng)", "secondary"));
        layout->addStretch();
        return box;
    }
    // Gets the stored choice, or an empty string when the key is absent, plus the system locale
    // name such as "en_US", and picks which installed languages start ticked.
    const std::vector<std::string> chosen =
        ocr::chooseLanguages(session_.store().get(keys::kTextLanguages).value_or(""),
                             QLocale::system().name().toStdString(), installed);
    for (const std::string& language : installed) {
        auto* check = new QCheckBox(qs(language));
        // The box text is the raw language code, because saveTextLanguages reads the code back
        // from it.
        check->setObjectName(qs("textLanguage-" + language));
        check->setCursor(Qt::PointingHandCursor);
        check->setChecked(std::find(chosen.begin(), chosen.end(), language) != chosen.end());
        textLanguages_.push_back(check);
        // Any toggle rewrites the whole set from every box, so the stored list always matches the
        // ticks.
        connect(check, &QCheckBox::toggled, this, [this] { saveTextLanguages(); });
        layout->addWidget(check);
    }
    layout->addStretch();
    return box;
}

void SettingsSection::saveTextLanguages() {
    std::vector<std::string> checked;
    for (QCheckBox* check : textLanguages_) {
        if (check->isChecked()) checked.push_back(check->text().toStdString());
    }
    // None ticked: back to the system language, else English.
    if (checked.empty())
        (void)session_.store().remove(keys::kTextLanguages);
    else
        (void)session_.store().set(keys::kTextLanguages, capture::ocr::joinLanguages(checked));
}

// The buddy link lets the label's mnemonic move focus to the field. The error label starts hidden.
QWidget* SettingsSection::buildField(const QString& labelText, QLineEdit* field, QLabel* error) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    QLabel* label = makeLabel(labelText, "fieldLabel");
    label->setBuddy(field);
    field->setAccessibleName(labelText);
    // A browser's "required" field: refused while empty.
    field->setAccessibleDescription("Required");
    error->setVisible(false);
    layout->addWidget(label);
    layout->addWidget(field);
    layout->addWidget(error);
    return box;
}

QWidget* SettingsSection::buildAbout() {
    auto* group = new QWidget;
    group->setObjectName("aboutGroup");
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(makeHeading("shield", "About", "groupHeading"));
    layout->addSpacing(4);
    layout->addWidget(makeLabel("Kestrelbay v" + kVersion));
    server_ = makeLabel({});
    server_->setObjectName("aboutServer");
    server_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    token_ = makeLabel({});
    token_->setObjectName("aboutToken");
    // Read once when the panel is built and not refreshed afterwards.
    installId_ = makeLabel("Install ID: " + qs(shortInstallId(installId(session_.store()))));
    installId_->setObjectName("aboutInstallId");
    layout->addWidget(server_);
    layout->addWidget(token_);
    layout->addWidget(installId_);
    resetToken_ = makeButton("Reset token", ButtonKind::Secondary, "cross");
    resetToken_->setObjectName("resetToken");
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 8, 0, 0);
    row->addWidget(resetToken_);
    row->addStretch(1);
    layout->addLayout(row);
    return group;
}

QWidget* SettingsSection::buildTextGroup(const QString& iconName, const QString& heading,
                                         const QString& text) {
    auto* group = new QWidget;
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(makeHeading(iconName, heading, "groupHeading"));
    layout->addWidget(makeLabel(text, "secondary"));
    return group;
}

// Each showWorking* method calls setText only when the text differs. Without that check, a state
// change would re-fire textChanged into the state and reset the cursor while the user types.
void SettingsSection::bindState() {
    ViewState& state = session_.state();
    // Fields follow every keystroke into the working settings; the working settings
    // come back into the fields when an operation replaces them.
    connect(apiUrl_, &QLineEdit::textChanged, this, [this](const QString& text) {
        session_.state().setWorkingBaseUrl(text.toStdString());
        // Typing clears the mark once the field has text, but emptying the field does not mark it;
        // only submit() marks fields.
        if (!text.isEmpty()) setMarked(apiUrl_, apiUrlError_, false);
    });
    connect(apiToken_, &QLineEdit::textChanged, this, [this](const QString& text) {
        session_.state().setWorkingToken(text.toStdString());
        if (!text.isEmpty()) setMarked(apiToken_, apiTokenError_, false);
    });
    connect(&state, &ViewState::workingBaseUrlChanged, this, &SettingsSection::showWorkingBase);
    connect(&state, &ViewState::workingTokenChanged, this, &SettingsSection::showWorkingToken);
    connect(&state, &ViewState::launchAtLoginChanged, this,
            [this](bool enabled) { launchAtLogin_->setChecked(enabled); });
    connect(&state, &ViewState::savingChanged, this, &SettingsSection::showSaving);
    showWorkingBase();
    showWorkingToken();
    launchAtLogin_->setChecked(state.launchAtLogin());
    showSaving(state.saving());
}

void SettingsSection::showWorkingBase() {
    const QString working = QString::fromStdString(session_.state().workingBaseUrl());
    if (apiUrl_->text() != working) apiUrl_->setText(working);
    // The field keeps the raw working text, while the Server line shows its normalised form.
    server_->setText("Server: " + qs(normaliseBaseUrl(session_.state().workingBaseUrl())));
}

void SettingsSection::showWorkingToken() {
    const QString working = QString::fromStdString(session_.state().workingToken());
    if (apiToken_->text() != working) apiToken_->setText(working);
    // Depends on connected(), not on the token text, and is refreshed whenever the working token
    // changes.
    token_->setText(session_.state().connected() ? "Token: Connected" : "Token: Not connected");
}

// The icon starts from the current angle, so the spinner picks up where it last stopped. Disabling
// the button also blocks submit() through Enter.
void SettingsSection::showSaving(bool saving) {
    save_->setEnabled(!saving);
    if (saving) {
        save_->setText("Saving...");
        save_->setIcon(spinnerIcon(colors::kWhite, spinnerAngle_));
        spinner_.start();
    } else {
        spinner_.stop();
        save_->setText("Save settings");
        save_->setIcon(icon("check-circle", colors::kWhite, 16));
    }
}

// The "invalid" dynamic property is the only record of a field's mark; setMarked writes it and
// restyle follows so the field's look changes with it.
bool SettingsSection::isMarked(const QLineEdit* field) const {
    return field->property("invalid").toBool();
}

void SettingsSection::setMarked(QLineEdit* field, QLabel* error, bool marked) {
    // Calling it with an unchanged state returns at once, so repeated submits or keystrokes leave
    // the description and styling alone.
    if (isMarked(field) == marked) return;
    field->setProperty("invalid", marked);
    QString description = marked ? kFillIn : QStringLiteral("Required");
    // The token field keeps its "; password field" suffix whether marked or not, as set when the
    // field was built.
    if (field == apiToken_) description += "; password field";
    field->setAccessibleDescription(description);
    error->setVisible(marked);
    restyle(field);
}

// Both fields are marked in one pass, so both errors can show at once. Focus goes to the URL field
// when it is empty, and to the token field only when the URL is filled but the token is empty.
bool SettingsSection::submit() {
    // A disabled submit button blocks Enter too, as in a browser's form.
    if (session_.state().saving() || !save_->isEnabled()) return false;
    const bool urlEmpty = apiUrl_->text().isEmpty();
    const bool tokenEmpty = apiToken_->text().isEmpty();
    setMarked(apiUrl_, apiUrlError_, urlEmpty);
    setMarked(apiToken_, apiTokenError_, tokenEmpty);
    if (urlEmpty || tokenEmpty) {
        (urlEmpty ? apiUrl_ : apiToken_)->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // Returning true means the save was started, not that it succeeded.
    saveSettings(session_);
    return true;
}

// Only the Create account / Get token row changes direction; every other row keeps its layout.
void SettingsSection::setCompact(bool compact) {
    linkButtons_->setDirection(compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

void SettingsSection::openPage(std::string_view url) {
    // Opening a page fails silently.
    session_.shell().openExternalUrl(std::string(url));
}

}  // namespace kb::views::main
