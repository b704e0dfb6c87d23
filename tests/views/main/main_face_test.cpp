/*
 * Drives the main window with QTest. Each fixture test builds a MainFace over a ViewSession whose
 * shell client comes from NativeFakes, with an in-memory LocalStore and CloudRecorder seams. It
 * shows the window at 1100x760 and waits for the session to load. Tests click, type, send shell
 * events and resize, then check labels, focus, layout, accessibility, stored values, the fake
 * stores and the recorded cloud log. TearDown waits for every recorded request to end. One
 * separate test builds its own window over a store file that cannot be opened as a database.
 */
#include "views/main/main_face.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QDir>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTest>
#include <fstream>
#include <set>

#include "../common/view_fakes.h"
#include "kestrelbay/build_config.h"
#include "views/common/icons.h"
#include "views/common/local_store.h"
#include "views/common/store_keys.h"
#include "views/main/overview_section.h"
#include "views/main/settings_section.h"

namespace kb::views {
namespace {

using testing::CloudRecorder;
using testing::NativeFakes;

// The default service URL as a QString, for comparing with field and label texts.
const QString kDefault = QString::fromUtf8(config::kDefaultServiceUrl.data());

class MainFaceTest : public ::testing::Test {
  protected:
    // Every test starts from a shown window that is exposed on screen and whose session has
    // finished loading.
    void SetUp() override {
        face = std::make_unique<MainFace>(
            std::make_unique<ViewSession>(fakes.client("main"), *store, cloud.seams()));
        face->resize(1100, 760);
        face->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(face.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return face->session().loaded(); }));
    }

    void TearDown() override {
        // Waits up to 5 seconds for recorded requests to end, since their coroutines write into
        // cloud, which is destroyed with the fixture.
        EXPECT_TRUE(QTest::qWaitFor([&] { return cloud.pending == 0; }, 5000));
    }

    main::SettingsSection& settings() { return face->settings(); }
    // Sends the open-settings event to the window labelled main; the emit result is not needed.
    void openSettingsEvent() {
        (void)fakes.events.emitTo("main", "kestrelbay://open-settings", nullptr);
    }
    // Empties the field through key events, unlike setText, so the field's textEdited signal fires
    // as it does for a user.
    void clearField(QLineEdit* field) {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
    }

    // Declared before face, these are destroyed after it, so the window never outlives the client,
    // store and recorder it uses.
    NativeFakes fakes;
    std::unique_ptr<LocalStore> store = LocalStore::inMemory();
    CloudRecorder cloud;
    std::unique_ptr<MainFace> face;
};

TEST_F(MainFaceTest, startsOnTheOverviewWithTheSavedSettingsInTheForm) {
    EXPECT_EQ(face->section(), MainFace::Section::Overview);
    EXPECT_EQ(face->titleText(), "Overview");
    EXPECT_EQ(face->statusText(), "Ready");
    EXPECT_TRUE(face->navButton(MainFace::Section::Overview)->property("current").toBool());
    EXPECT_FALSE(settings().isVisible());
    EXPECT_EQ(settings().apiUrlField()->text(), kDefault);
    EXPECT_EQ(settings().tokenLine(), "Token: Not connected");
    EXPECT_EQ(settings().serverLine(), "Server: " + kDefault);
    // The install ID is shown as its first 8 and last 6 characters around three dots, so a
    // 36-character ID shows as 17.
    const QString id = QString::fromStdString(*store->get(keys::kInstallId));
    EXPECT_EQ(settings().installIdLine(), "Install ID: " + id.left(8) + "..." + id.right(6));
    EXPECT_EQ(face->property("kestrelbayWindow").toString(), "main");
    // The box is checked only some time after loading, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return settings().launchAtLoginBox()->isChecked(); }));
}

TEST_F(MainFaceTest, typingATokenShowsConnectedBeforeSaving) {
    face->showSection(MainFace::Section::Settings);
    QTest::keyClicks(settings().apiTokenField(), " ");
    EXPECT_EQ(settings().tokenLine(), "Token: Not connected") << "white space is no token";
    QTest::keyClicks(settings().apiTokenField(), "kb_live_123");
    EXPECT_EQ(settings().tokenLine(), "Token: Connected");
    // The working token keeps the leading space as typed; only the connected line ignores white
    // space.
    EXPECT_EQ(face->session().state().workingToken(), " kb_live_123");
    // The fake store may hold nothing or an empty secret, and either counts as not saved.
    EXPECT_FALSE(fakes.credentials.secret() && !fakes.credentials.secret()->empty())
        << "nothing is saved yet";
    EXPECT_EQ(settings().apiTokenField()->echoMode(), QLineEdit::Password);
}

TEST_F(MainFaceTest, aBaseOnTheDashboardHostShowsTheDefaultServerWhileTyping) {
    face->showSection(MainFace::Section::Settings);
    clearField(settings().apiUrlField());
    // A base with a path shows only its scheme and host on the server line.
    QTest::keyClicks(settings().apiUrlField(), "https://files.example.test/api/");
    EXPECT_EQ(settings().serverLine(), "Server: https://files.example.test");
    clearField(settings().apiUrlField());
    const QString dashboard = QString::fromUtf8(config::kDashboardUrl.data());
    // The dashboard host in capitals with a port still counts as the dashboard and shows the
    // default server.
    QTest::keyClicks(settings().apiUrlField(), dashboard.toUpper() + ":8443/");
    EXPECT_EQ(settings().serverLine(), "Server: " + kDefault);
    EXPECT_EQ(settings().apiUrlField()->text(), dashboard.toUpper() + ":8443/")
        << "the field keeps what was typed";
}

TEST_F(MainFaceTest, anEmptyFieldRefusesTheSubmitAndIsMarkedUntilFilled) {
    face->showSection(MainFace::Section::Settings);
    QLineEdit* url = settings().apiUrlField();
    QLineEdit* token = settings().apiTokenField();
    ASSERT_TRUE(token->text().isEmpty());

    // Save with an empty token marks that field and moves focus to it; the filled URL is not
    // marked.
    QTest::mouseClick(settings().saveButton(), Qt::LeftButton);
    EXPECT_TRUE(settings().isMarked(token));
    EXPECT_FALSE(settings().isMarked(url));
    EXPECT_TRUE(token->hasFocus());

    clearField(url);
    // With both fields empty, Enter in the URL field marks it too, and focus goes to the first
    // empty field, which is the URL.
    QTest::keyClick(url, Qt::Key_Return);
    EXPECT_TRUE(settings().isMarked(url));
    EXPECT_TRUE(url->hasFocus()) << "the first empty field";
    // Waits so that a save, had one started, would show in the status or the store by now.
    QTest::qWait(50);
    EXPECT_EQ(face->statusText(), "Ready");
    EXPECT_EQ(store->get(keys::kApiUrl), kDefault.toStdString()) << "nothing saved";
    for (const std::string& entry : cloud.log)
        EXPECT_EQ(entry.find("settings_saved"), std::string::npos) << entry;

    // Typing clears a field's mark at once, and spaces count as content here although they make no
    // token.
    QTest::keyClicks(url, "https://files.example.test");
    EXPECT_FALSE(settings().isMarked(url));
    QTest::keyClicks(token, "   ");
    EXPECT_FALSE(settings().isMarked(token)) << "spaces are not empty";
}

TEST_F(MainFaceTest, enterInAFieldSavesWithSavingShownOnTheButtonUntilDone) {
    // A longer request delay keeps the save visibly in progress while the button is checked.
    cloud.delay = std::chrono::milliseconds(150);
    face->showSection(MainFace::Section::Settings);
    QLineEdit* url = settings().apiUrlField();
    clearField(url);
    QTest::keyClicks(url, " https://files.example.test/API/ ");
    QTest::keyClicks(settings().apiTokenField(), "tok");
    QTest::keyClick(settings().apiTokenField(), Qt::Key_Return);

    QPushButton* save = settings().saveButton();
    EXPECT_EQ(save->text(), "Saving...");
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(face->statusText(), "Saving settings and checking connection");
    EXPECT_EQ(url->text(), "https://files.example.test");
    // Enter again while saving does nothing, as the button is disabled.
    QTest::keyClick(settings().apiTokenField(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return save->isEnabled(); }, 5000));
    EXPECT_EQ(save->text(), "Save settings");
    // Both accept flags stay false, so analytics is reported as not confirmed.
    EXPECT_EQ(face->statusText(), "Settings saved. Analytics not confirmed");
    // Exactly one quiet update check shows that the second Enter started no second save.
    EXPECT_EQ(cloud.count("+check https://files.example.test quiet"), 1);
    EXPECT_EQ(fakes.credentials.secret(), "tok");
    EXPECT_EQ(store->get(keys::kApiUrl), "https://files.example.test");
}

TEST_F(MainFaceTest, resetTokenEmptiesTheFieldWithoutSubmitting) {
    face->showSection(MainFace::Section::Settings);
    QTest::keyClicks(settings().apiTokenField(), "tok");
    // Seeds the fake store so the reset has a saved secret to remove.
    fakes.credentials.secret() = "tok";
    QTest::mouseClick(settings().resetTokenButton(), Qt::LeftButton);
    EXPECT_TRUE(settings().apiTokenField()->text().isEmpty());
    // The stored secret and the status change only later, so both are waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fakes.credentials.secret(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return face->statusText() == "API token cleared. Paste a new token to reconnect.";
    }));
    EXPECT_FALSE(settings().isMarked(settings().apiTokenField()));
    EXPECT_EQ(settings().tokenLine(), "Token: Not connected");
}

TEST_F(MainFaceTest, theLaunchAtLoginBoxTogglesAndComesBackWhenTheCommandFails) {
    face->showSection(MainFace::Section::Settings);
    QCheckBox* box = settings().launchAtLoginBox();
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->isChecked(); }));
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return face->statusText() == "Launch at login disabled"; }));
    EXPECT_FALSE(box->isChecked());
    // Disabling leaves the fake login store with no command.
    EXPECT_FALSE(fakes.login.command());

    // The next change fails. The box follows the click at once, then goes back when the command
    // fails, and the stored preference stays enabled.
    fakes.login.failOpen("Access is denied");
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    EXPECT_TRUE(box->isChecked()) << "follows at once";
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return face->statusText() == "Could not update launch at login"; }));
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(store->get(keys::kLaunchAtLoginPreference), "enabled");
}

TEST_F(MainFaceTest, theLinkButtonsOpenTheirPages) {
    face->showSection(MainFace::Section::Settings);
    QTest::mouseClick(settings().createAccountButton(), Qt::LeftButton);
    QTest::mouseClick(settings().getTokenButton(), Qt::LeftButton);
    QTest::mouseClick(face->findChild<QPushButton*>("webDashboard"), Qt::LeftButton);
    // The test waits until all three URLs are recorded; they come in click order: signup, tokens,
    // then the dashboard itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fakes.openedUrls.size() == 3; }));
    const std::string dashboard(config::kDashboardUrl);
    EXPECT_EQ(fakes.openedUrls,
              (std::vector<std::string>{dashboard + "/signup", dashboard + "/tokens", dashboard}));
}

TEST_F(MainFaceTest, openSettingsSwitchesFromTheOverviewAndScrollsWhenSettingsIsShown) {
    QScrollBar* bar = face->scrollArea()->verticalScrollBar();
    // The first event only switches sections, and the scroll bar stays at the top.
    openSettingsEvent();
    ASSERT_TRUE(QTest::qWaitFor([&] { return face->section() == MainFace::Section::Settings; }));
    EXPECT_EQ(face->statusText(), "Connection settings");
    EXPECT_EQ(face->titleText(), "Settings");
    EXPECT_TRUE(face->navButton(MainFace::Section::Settings)->property("current").toBool());
    QTest::qWait(400);
    EXPECT_EQ(bar->value(), 0) << "switching does not scroll";

    ASSERT_GT(bar->maximum(), 0) << "the form is taller than the view";
    // Resets the status so the second event can be seen to set it again.
    face->session().state().setStatus("Ready");
    // Each step of the scroll is looked at as it happens: it must come from a running
    // animation. A busy machine may leave it a single step, never a jump.
    bool animated = false;
    QObject::connect(bar, &QScrollBar::valueChanged, [&] {
        for (auto* a : face->findChildren<QPropertyAnimation*>())
            if (a->state() == QAbstractAnimation::Running) animated = true;
    });
    // Sent while Settings is already shown, the event scrolls to the form instead.
    openSettingsEvent();
    const int formTop = settings().mapTo(face->scrollArea()->widget(), QPoint(0, 0)).y();
    ASSERT_GT(formTop, 0);
    // The target is the form's top clamped to the scroll range: a form top of 900 with a maximum
    // of 600 gives 600.
    const int target = qMin(formTop, bar->maximum());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() == target; }));
    EXPECT_TRUE(animated) << "moves there smoothly";
    EXPECT_EQ(face->statusText(), "Connection settings");
    EXPECT_EQ(face->section(), MainFace::Section::Settings);
}

TEST_F(MainFaceTest, theNavigationSwitchesSectionsAndNamesItselfForScreenReaders) {
    QWidget* nav = face->findChild<QWidget*>("sectionNav");
    ASSERT_TRUE(nav);
    EXPECT_EQ(nav->accessibleName(), "Kestrelbay desktop sections");
    // Clicking a navigation button switches at once, with no wait.
    QTest::mouseClick(face->navButton(MainFace::Section::Settings), Qt::LeftButton);
    EXPECT_EQ(face->section(), MainFace::Section::Settings);
    EXPECT_TRUE(settings().isVisible());
    QTest::mouseClick(face->navButton(MainFace::Section::Overview), Qt::LeftButton);
    EXPECT_EQ(face->section(), MainFace::Section::Overview);
    EXPECT_EQ(settings().apiUrlField()->accessibleName(), "API URL");
    EXPECT_EQ(settings().apiTokenField()->accessibleName(), "API token");
}

TEST_F(MainFaceTest, tabGoesThroughTheControlsInReadingOrder) {
    face->showSection(MainFace::Section::Settings);
    face->activateWindow();
    // Starting from the Overview navigation button, each Tab must land on the next named control,
    // header first, then the Settings view in reading order.
    face->navButton(MainFace::Section::Overview)->setFocus();
    const std::vector<std::string> expected = {
        "navSettings",  "statusCheck",    "webDashboard", "versionButton", "createAccount",
        "getToken",     "apiUrl",         "apiToken",     "launchAtLogin", "resetToken",
        "updatesCheck", "updatesHistory", "saveSettings"};
    for (const std::string& name : expected) {
        // Tab is sent to whichever widget has focus now, as a keyboard user would.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_TRUE(QApplication::focusWidget());
        EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), name);
    }
}

TEST_F(MainFaceTest, enterPressesTheFocusedButtonAndOnlyTheSaveButtonSubmits) {
    face->showSection(MainFace::Section::Settings);
    face->activateWindow();
    QTest::keyClicks(settings().apiTokenField(), "tok");
    settings().resetTokenButton()->setFocus();
    // Enter on the reset button presses it: the token empties, and no submit marks the field.
    QTest::keyClick(settings().resetTokenButton(), Qt::Key_Return);
    EXPECT_TRUE(settings().apiTokenField()->text().isEmpty()) << "reset";
    EXPECT_FALSE(settings().isMarked(settings().apiTokenField())) << "and not submitted";

    settings().saveButton()->setFocus();
    QTest::keyClick(settings().saveButton(), Qt::Key_Return);
    EXPECT_TRUE(settings().isMarked(settings().apiTokenField())) << "submitted, and refused";

    face->navButton(MainFace::Section::Overview)->setFocus();
    // Enter also presses a navigation button.
    QTest::keyClick(face->navButton(MainFace::Section::Overview), Qt::Key_Return);
    EXPECT_EQ(face->section(), MainFace::Section::Overview);
}

TEST_F(MainFaceTest, theColumnsStackAtSevenHundredTwentyPixelsOrLess) {
    QWidget* sidebar = face->findChild<QWidget*>("sidebar");
    QWidget* column = face->findChild<QWidget*>("mainColumn");
    QWidget* header = face->findChild<QWidget*>("header");
    QWidget* title = face->findChild<QWidget*>("sectionTitle");
    const auto at = [&](QWidget* w) { return w->mapTo(face.get(), QPoint()); };
    EXPECT_FALSE(face->compact());
    // Wide layout: a 290-pixel sidebar, a 24-pixel gap to the section title, and sidebar and main
    // column starting at the same height.
    EXPECT_EQ(sidebar->width(), 290);
    EXPECT_EQ(at(title).x() - (at(sidebar).x() + sidebar->width()), 24);
    EXPECT_EQ(at(sidebar).y(), at(column).y());
    EXPECT_FALSE(face->scrollArea()->widget()->isAncestorOf(header)) << "the header stays";

    // 720 pixels is the widest compact size; 721 below turns it back off.
    face->resize(720, 900);
    ASSERT_TRUE(QTest::qWaitFor([&] { return face->compact(); }));
    // A short wait lets the layout settle after compact turns on.
    QTest::qWait(20);
    // Compact layout: the sidebar grows wider than 290, lines up with the title, sits 16 pixels
    // above the header, and scrolls with everything else.
    EXPECT_GT(sidebar->width(), 290);
    EXPECT_EQ(at(sidebar).x(), at(title).x());
    EXPECT_EQ(at(header).y() - (at(sidebar).y() + sidebar->height()), 16);
    EXPECT_TRUE(face->scrollArea()->widget()->isAncestorOf(sidebar)) << "all of it scrolls";
    QWidget* dashboard = face->findChild<QWidget*>("webDashboard");
    EXPECT_GT(dashboard->mapTo(face.get(), QPoint()).y(),
              face->findChild<QWidget*>("statusLine")->mapTo(face.get(), QPoint()).y())
        << "the header's buttons go under its titles";

    face->resize(721, 900);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !face->compact(); }));
    EXPECT_EQ(sidebar->width(), 290);
}

// The widget's rectangle in the ancestor's coordinates.
QRect rectIn(QWidget* ancestor, const QWidget* widget) {
    return QRect(widget->mapTo(ancestor, QPoint()), widget->size());
}

TEST_F(MainFaceTest, theStatusLineAndTheAppStatusCardStayInViewWhileTheFormScrolls) {
    // A window short enough that the Settings form must scroll.
    face->resize(860, 620);
    face->showSection(MainFace::Section::Settings);
    QTest::qWait(50);
    QScrollBar* bar = face->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the form is taller than the window";
    bar->setValue(bar->maximum());
    QTest::qWait(50);
    // Scrolled to the end, each of these must still lie wholly inside the window.
    for (const char* name : {"statusLine", "statusCard", "statusCheck", "saveSettings"}) {
        SCOPED_TRACE(name);
        QWidget* widget = face->findChild<QWidget*>(name);
        ASSERT_TRUE(widget);
        EXPECT_TRUE(face->rect().contains(rectIn(face.get(), widget)));
    }
}

// Reads the name through the accessibility interface, which is what a screen reader gets, rather
// than the widget's accessibleName property.
QString accessibleName(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

TEST_F(MainFaceTest, screenReadersHearButtonsWithNamesOfTheirOwnAndAPasswordField) {
    // In each section, every visible button needs a name, and no two share one.
    for (MainFace::Section section : {MainFace::Section::Overview, MainFace::Section::Settings}) {
        SCOPED_TRACE(section == MainFace::Section::Settings ? "settings" : "overview");
        face->showSection(section);
        QTest::qWait(20);
        // The current section's navigation button is a button whose description says it is the
        // current section.
        QAccessibleInterface* nav = QAccessible::queryAccessibleInterface(face->navButton(section));
        EXPECT_EQ(nav->role(), QAccessible::Button) << "a section is no check box";
        EXPECT_EQ(nav->text(QAccessible::Description), "Current section");
        std::set<QString> names;
        for (QAbstractButton* button : face->findChildren<QAbstractButton*>()) {
            if (!button->isVisibleTo(face.get())) continue;
            const QString name = accessibleName(button);
            EXPECT_FALSE(name.isEmpty())
                << button->objectName().toStdString() << " " << button->metaObject()->className();
            EXPECT_TRUE(names.insert(name).second) << "two buttons named " << name.toStdString();
        }
    }
    // The search field's own buttons (the magnifier and the clear button) have names too.
    face->showSection(MainFace::Section::Overview);
    QLineEdit* search = face->overview().searchField();
    // Typing shows the clear button, so both inner buttons exist to be checked.
    QTest::keyClicks(search, "x");
    const auto inner = search->findChildren<QAbstractButton*>();
    EXPECT_EQ(inner.size(), 2);
    for (QAbstractButton* button : inner) EXPECT_FALSE(accessibleName(button).isEmpty());
    // The scroll area itself must be named as well.
    EXPECT_FALSE(accessibleName(face->scrollArea()).isEmpty());

    // The token is a password to assistive tools, and its value is never read out.
    QTest::keyClicks(settings().apiTokenField(), "kb_secret_token");
    QAccessibleInterface* token = QAccessible::queryAccessibleInterface(settings().apiTokenField());
    EXPECT_EQ(token->role(), QAccessible::EditableText);
    EXPECT_TRUE(token->state().passwordEdit);
    EXPECT_TRUE(token->text(QAccessible::Description).contains("password field"));
    EXPECT_FALSE(token->text(QAccessible::Value).contains("secret"));
    QAccessibleTextInterface* text = token->textInterface();
    ASSERT_TRUE(text);
    // Neither the value nor the text interface may give out any part of the typed token.
    EXPECT_FALSE(text->text(0, text->characterCount()).contains("secret"));
}

TEST_F(MainFaceTest, theQuickSaveFolderIsWrittenWithThePlatformsSeparator) {
#ifdef Q_OS_WIN
    const QString folder = "Pictures\\Kestrelbay";
#else
    const QString folder = "Pictures/Kestrelbay";
#endif
    // Exactly two labels mention the quick save folder, and each must end the folder path with a
    // full stop.
    int found = 0;
    for (QLabel* label : face->findChildren<QLabel*>()) {
        if (!label->text().startsWith("Quick save writes")) continue;
        ++found;
        EXPECT_TRUE(label->text().contains(" " + folder + ".")) << label->text().toStdString();
    }
    EXPECT_EQ(found, 2) << "the sidebar card and the Local save group";
}

// A store that keeps changes only in memory says so in the window, once, for good.
TEST(MainFaceStoreNotice, aStoreThatCannotWriteItsFileIsNamedInTheHeader) {
    // The process ID keeps the folder apart from other runs of this test.
    const QString folder = QDir::tempPath() + "/kb-main-face-" + QString::number(getpid());
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::string path = (folder + "/local-store.sqlite3").toStdString();
    { std::ofstream(path) << "not a database"; }
    // The file written above is not a database; the error callback ignores whatever message
    // opening it reports.
    auto store = LocalStore::open(path, [](const std::string&) {});
    NativeFakes fakes;
    CloudRecorder cloud;
    {
        MainFace face(std::make_unique<ViewSession>(fakes.client("main"), *store, cloud.seams()));
        face.resize(1100, 760);
        face.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return face.session().loaded(); }));
        ASSERT_TRUE(face.storeNotice()->isVisible());
        EXPECT_TRUE(face.storeNotice()->text().contains(QString::fromStdString(path)));
        EXPECT_TRUE(face.storeNotice()->text().contains("until Kestrelbay ends"));
        face.session().state().setStatus("Settings saved. Analytics connected");
        EXPECT_TRUE(face.storeNotice()->isVisible()) << "a later status does not hide it";
        // Like TearDown, waits for recorded requests before the window inside this block is
        // destroyed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return cloud.pending == 0; }, 5000));
    }
    QDir(folder).removeRecursively();
    auto memory = LocalStore::inMemory();
    // A window built without seams over a working in-memory store keeps the notice hidden.
    // isVisibleTo is used because this window is never shown.
    MainFace fine(std::make_unique<ViewSession>(fakes.client("main"), *memory));
    EXPECT_FALSE(fine.storeNotice()->isVisibleTo(&fine));
}

TEST_F(MainFaceTest, everyIconDrawingLoads) {
    for (const char* name :
         {"check-circle", "gear", "keyboard", "folder-open", "external-link", "shield", "cross",
          "refresh", "download", "pencil", "search", "monitor", "copy", "trash", "crop"}) {
        // Each name must draw as a non-null 18-pixel black pixmap at scale 1.
        EXPECT_FALSE(iconPixmap(name, Qt::black, 18, 1.0).isNull()) << name;
    }
}

// Pictures of the main window for looking at, written where the build keeps artifacts.
TEST_F(MainFaceTest, picturesOfTheMainWindowAreWrittenForReview) {
    const QString folder = qEnvironmentVariable("KB_ARTIFACTS");
    // Skipped unless KB_ARTIFACTS names the folder to write to.
    if (folder.isEmpty()) GTEST_SKIP() << "KB_ARTIFACTS is not set";
    ASSERT_TRUE(QDir().mkpath(folder));
    // A typed token makes the pictures show the connected state.
    QTest::keyClicks(settings().apiTokenField(), "kb_live_123");
    struct Shot {
        QSize size;
        MainFace::Section section;
        bool scrolledToEnd;
        const char* name;
    };
    const Shot shots[] = {
        {{1100, 760}, MainFace::Section::Overview, false, "main-window-1100x760-overview.png"},
        {{1100, 760}, MainFace::Section::Settings, false, "main-window-1100x760-settings.png"},
        {{1100, 760}, MainFace::Section::Settings, true, "main-window-1100x760-settings-end.png"},
        {{700, 900}, MainFace::Section::Overview, false, "main-window-700x900-overview.png"},
        {{700, 900}, MainFace::Section::Settings, false, "main-window-700x900-settings.png"},
        {{700, 900}, MainFace::Section::Settings, true, "main-window-700x900-settings-end.png"},
    };
    for (const Shot& shot : shots) {
        face->resize(shot.size);
        face->showSection(shot.section);
        // The waits let layout and scrolling settle before each grab.
        QTest::qWait(100);
        QScrollBar* bar = face->scrollArea()->verticalScrollBar();
        bar->setValue(shot.scrolledToEnd ? bar->maximum() : 0);
        QTest::qWait(50);
        // Each picture is saved under its own name, and a failed save fails the test.
        EXPECT_TRUE(face->grab().save(folder + "/" + shot.name)) << shot.name;
    }
}

}  // namespace
}  // namespace kb::views
