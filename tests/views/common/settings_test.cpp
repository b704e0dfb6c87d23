/*
 * Tests the settings operations of a view session against fake native services and a recording
 * cloud. These cover how the saved base address and API token are read, normalised and moved, how
 * the install id is made, how launch at login is set at load and by the user, how saving orders
 * its steps, and how a session loads. NativeFakes stands in for the credential store, the login
 * command and the display listing. CloudRecorder logs each call's start with "+" and its end with
 * "-", so tests compare log positions to check ordering. Sessions share the fixture's store.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QTest>
#include <QWidget>
#include <filesystem>
#include <fstream>

#include "kestrelbay/build_config.h"
#include "view_fakes.h"
#include "views/common/local_state.h"
#include "views/common/local_store.h"
#include "views/common/saved_settings.h"
#include "views/common/settings_operations.h"
#include "views/common/store_keys.h"
#include "views/common/view_session.h"

namespace kb::views {
namespace {

using testing::CloudRecorder;
using testing::NativeFakes;

// The default base address from the build configuration, which readers fall back to.
const std::string kDefault(config::kDefaultServiceUrl);

class SettingsTest : public ::testing::Test {
  protected:
    void TearDown() override {
        // Waits up to five seconds for outstanding cloud calls, so none is still running when the
        // fixture's fakes and recorder are destroyed.
        EXPECT_TRUE(waitFor([&] { return cloud.pending == 0; }));
    }
    std::unique_ptr<ViewSession> makeSession(const std::string& label = "main") {
        // Every session gets a client from the same fakes, the fixture's store and the recorder's
        // seams, so sessions in one test share credentials and saved settings.
        return std::make_unique<ViewSession>(fakes.client(label), *store, cloud.seams());
    }
    bool waitFor(std::function<bool()> condition) { return QTest::qWaitFor(condition, 5000); }

    NativeFakes fakes;
    std::unique_ptr<LocalStore> store = LocalStore::inMemory();
    CloudRecorder cloud;
};

TEST_F(SettingsTest, anAbsentEmptyOrReplacedSavedBaseLoadsAsTheDefaultAndIsWrittenBack) {
    // Reading with nothing saved returns the default and also writes it to the store.
    EXPECT_EQ(readSavedBaseUrl(*store), kDefault);
    EXPECT_EQ(store->get(keys::kApiUrl), kDefault);

    const std::string replaced(config::kReplacedServiceBases[0]);
    // The empty value, the first replaced base, and that base with a trailing slash or an
    // upper-case /API path all count as replaced and are rewritten to the default.
    for (const std::string& saved : {std::string(), replaced, replaced + "/", replaced + "/API"}) {
        ASSERT_TRUE(store->set(keys::kApiUrl, saved));
        EXPECT_EQ(readSavedBaseUrl(*store), kDefault) << saved;
        EXPECT_EQ(store->get(keys::kApiUrl), kDefault) << saved;
    }
}

TEST_F(SettingsTest, aSavedBaseIsReadNormalisedAndItsStoredTextIsLeftAsItIs) {
    // A valid address loses its trailing /api/ path; text that is not a URL, and an address on one
    // of the configured web hosts, read as the default.
    const std::pair<std::string, std::string> cases[] = {
        {"https://files.example.test/api/", "https://files.example.test"},
        {"not a url", kDefault},
        {"https://" + std::string(config::kWebHosts[1]), kDefault},
    };
    for (const auto& [saved, expected] : cases) {
        ASSERT_TRUE(store->set(keys::kApiUrl, saved));
        EXPECT_EQ(readSavedBaseUrl(*store), expected) << saved;
        // Unlike the replaced bases above, these are normalised on read only; the stored text is
        // not rewritten.
        EXPECT_EQ(store->get(keys::kApiUrl), saved) << saved;
    }
}

TEST_F(SettingsTest, aPlainTokenMovesIntoTheCredentialStoreAndIsDeletedOnlyAfterwards) {
    auto client = fakes.client("main");
    ASSERT_TRUE(store->set(keys::kApiToken, " plain token "));
    // The first move runs with the credential store failing, so the plain token must stay where it
    // is.
    fakes.credentials.failWith("The desktop keyring is locked");
    QCoro::waitFor(movePlainToken(*store, *client));
    EXPECT_EQ(store->get(keys::kApiToken), " plain token ") << "kept while the move fails";
    EXPECT_FALSE(fakes.credentials.secret());

    fakes.credentials.failWith(std::nullopt);
    QCoro::waitFor(movePlainToken(*store, *client));
    // The surrounding spaces are kept; the token is not trimmed when it moves.
    EXPECT_EQ(fakes.credentials.secret(), " plain token ") << "exactly as stored";
    EXPECT_FALSE(store->get(keys::kApiToken));
    // Once moved, readSavedToken finds it in the credential store.
    EXPECT_EQ(QCoro::waitFor(readSavedToken(*store, *client)), " plain token ");
}

TEST_F(SettingsTest, anEmptyPlainTokenIsDeletedAtOnceAndNothingIsSaved) {
    auto client = fakes.client("capture");
    fakes.credentials.secret() = "kept";
    ASSERT_TRUE(store->set(keys::kApiToken, ""));
    // An empty plain token is removed without writing to the credential store, so the secret
    // already there stays.
    QCoro::waitFor(movePlainToken(*store, *client));
    EXPECT_FALSE(store->get(keys::kApiToken));
    EXPECT_EQ(fakes.credentials.secret(), "kept");
}

TEST_F(SettingsTest, theSavedTokenIsEmptyWhenNoneIsSavedOrItCannotBeRead) {
    auto client = fakes.client("notify");
    // No secret and a failing credential store both give an empty token rather than an error.
    EXPECT_EQ(QCoro::waitFor(readSavedToken(*store, *client)), "");
    fakes.credentials.secret() = "t";
    fakes.credentials.failWith("locked");
    EXPECT_EQ(QCoro::waitFor(readSavedToken(*store, *client)), "");
}

TEST_F(SettingsTest, theInstallIdIsMadeOnceAndMadeAgainOnlyWhenRemoved) {
    const std::string id = installId(*store);
    // 36 characters is the hyphenated text form of a UUID, where index 14 holds the version digit.
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(id[14], '4') << "a version-4 UUID";
    // Lower-casing the id leaves it unchanged, so it has no capitals.
    EXPECT_EQ(id, QString::fromStdString(id).toLower().toStdString());
    EXPECT_EQ(installId(*store), id);
    EXPECT_EQ(store->get(keys::kInstallId), id);
    // The short form keeps the first eight and the last six characters, since substr(30) of 36
    // characters leaves 6.
    EXPECT_EQ(shortInstallId(id), id.substr(0, 8) + "..." + id.substr(30));
    ASSERT_TRUE(store->remove(keys::kInstallId));
    // Removing the id makes the next call create a new one.
    EXPECT_NE(installId(*store), id);
    ASSERT_TRUE(store->set(keys::kInstallId, ""));
    EXPECT_EQ(installId(*store).size(), 36u) << "an empty id is no id";
}

TEST_F(SettingsTest, launchAtLoginIsTurnedOnAtLoadUntilTheUserTurnsItOff) {
    auto session = makeSession();
    // With no stored choice, load turns launch at login on, registers the command and stores the
    // choice as enabled and initialized.
    QCoro::waitFor(launchAtLoginAtLoad(*session));
    EXPECT_TRUE(session->state().launchAtLogin());
    EXPECT_TRUE(fakes.login.command());
    EXPECT_EQ(store->get(keys::kLaunchAtLoginPreference), "enabled");
    EXPECT_EQ(store->get(keys::kLaunchAtLoginInitialized), "true");

    // Off by the user: later loads only read it.
    writeLaunchAtLoginPreference(*store, false);
    // Clearing the fake command shows whether load registers it again.
    fakes.login.command().reset();
    QCoro::waitFor(launchAtLoginAtLoad(*session));
    EXPECT_FALSE(session->state().launchAtLogin());
    // A disabled choice is only read, and load registers no command.
    EXPECT_FALSE(fakes.login.command());
    EXPECT_EQ(store->get(keys::kLaunchAtLoginPreference), "disabled");
    // A command now exists that the app did not register; load shows the flag on, following the
    // command rather than the stored choice.
    fakes.login.command() = services::runKeyValue("/opt/kestrelbay/kestrelbay");
    QCoro::waitFor(launchAtLoginAtLoad(*session));
    EXPECT_TRUE(session->state().launchAtLogin()) << "the state in force is shown";
    EXPECT_EQ(session->state().status(), "Ready") << "load writes no status";
}

TEST_F(SettingsTest, aFailingLaunchAtLoginCommandAtLoadShowsOffAndWritesNothing) {
    // Runs once with no stored choice and once with "disabled" stored.
    for (bool disabled : {false, true}) {
        SCOPED_TRACE(disabled);
        // Each round uses a store of its own, so nothing one round writes shows in the next.
        auto fresh = LocalStore::inMemory();
        if (disabled) {
            ASSERT_TRUE(fresh->set(keys::kLaunchAtLoginPreference, "disabled"));
        }
        ViewSession session(fakes.client("main"), *fresh);
        session.state().setLaunchAtLogin(true);
        // The login command fails when opened, so the flag set to true above must turn false.
        fakes.login.failOpen("Access is denied");
        QCoro::waitFor(launchAtLoginAtLoad(session));
        EXPECT_FALSE(session.state().launchAtLogin());
        // A failed load writes no initialized flag and leaves the stored preference as it was:
        // absent in the first round, "disabled" in the second.
        EXPECT_EQ(fresh->get(keys::kLaunchAtLoginInitialized), std::nullopt);
        EXPECT_EQ(fresh->get(keys::kLaunchAtLoginPreference),
                  disabled ? std::optional<std::string>("disabled") : std::nullopt);
        // Restores a working command for the next round.
        fakes.login.failOpen(std::nullopt);
    }
}

TEST_F(SettingsTest, toggleLaunchAtLoginFollowsAtOnceAndReportsTheStateInForce) {
    auto session = makeSession();
    std::vector<bool> shown;
    // Records each launchAtLoginChanged signal, so the count shows the flag changing once per
    // toggle.
    QObject::connect(&session->state(), &ViewState::launchAtLoginChanged,
                     [&](bool on) { shown.push_back(on); });
    // Not awaited yet: the flag and the stored preference change before the command answers.
    auto toggled = toggleLaunchAtLogin(*session, true);
    EXPECT_TRUE(session->state().launchAtLogin()) << "before the command answers";
    EXPECT_EQ(store->get(keys::kLaunchAtLoginPreference), "enabled");
    QCoro::waitFor(toggled);
    EXPECT_EQ(session->state().status(), "Launch at login enabled");
    EXPECT_TRUE(fakes.login.command());

    QCoro::waitFor(toggleLaunchAtLogin(*session, false));
    EXPECT_FALSE(session->state().launchAtLogin());
    EXPECT_EQ(session->state().status(), "Launch at login disabled");
    EXPECT_EQ(store->get(keys::kLaunchAtLoginPreference), "disabled");
    EXPECT_EQ(store->get(keys::kLaunchAtLoginInitialized), "true");
    EXPECT_FALSE(fakes.login.command());
    // Exactly two signals, one for each toggle.
    EXPECT_EQ(shown, (std::vector<bool>{true, false}));
}

TEST_F(SettingsTest, aFailedToggleRevertsTheFlagButThePreferenceKeepsTheRequest) {
    for (bool requested : {true, false}) {
        SCOPED_TRACE(requested);
        auto session = makeSession();
        // The flag starts opposite to the request, so a revert is visible in both directions.
        session->state().setLaunchAtLogin(!requested);
        fakes.login.failOpen("Access is denied");
        QCoro::waitFor(toggleLaunchAtLogin(*session, requested));
        fakes.login.failOpen(std::nullopt);
        // The flag returns to where it started, while the stored preference keeps the requested
        // value.
        EXPECT_EQ(session->state().launchAtLogin(), !requested);
        EXPECT_EQ(session->state().status(), "Could not update launch at login");
        EXPECT_EQ(store->get(keys::kLaunchAtLoginPreference), requested ? "enabled" : "disabled");

        // The kept preference rules at the next load.
        fakes.login.command().reset();
        // The next load then acts on the kept request and registers the command only when enabling
        // was asked for.
        QCoro::waitFor(launchAtLoginAtLoad(*session));
        EXPECT_EQ(bool(fakes.login.command()), requested);
    }
}

TEST_F(SettingsTest, saveSettingsStoresThenReportsThenRefreshesAndEndsWithTheAnalyticsOutcome) {
    // install and desktop decide whether each analytics event is accepted; status is the last
    // message expected.
    struct Case {
        bool install;
        bool desktop;
        const char* status;
    };
    // Desktop acceptance alone gives "Analytics connected", install alone gives "Install analytics
    // connected", and neither gives "Analytics not confirmed".
    const Case cases[] = {
        {true, true, "Settings saved. Analytics connected"},
        {false, true, "Settings saved. Analytics connected"},
        {true, false, "Settings saved. Install analytics connected"},
        {false, false, "Settings saved. Analytics not confirmed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        cloud.log.clear();
        cloud.installAccepts = c.install;
        cloud.desktopAccepts = c.desktop;
        auto session = makeSession();
        ViewState& state = session->state();
        // Surrounding spaces, the trailing /API path and doubled slashes are removed, while the
        // host's capitals are kept.
        state.setWorkingBaseUrl("  https://Files.Example.Test/API// ");
        state.setWorkingToken(" tok en ");
        std::vector<std::string> statuses;
        QObject::connect(&state, &ViewState::statusChanged,
                         [&] { statuses.push_back(state.status()); });

        // Not awaited yet: the saving flag, the normalised field and the stored address are in
        // place before any cloud call ends.
        auto saving = saveSettings(*session);
        EXPECT_TRUE(state.saving());
        EXPECT_EQ(state.workingBaseUrl(), "https://Files.Example.Test") << "back in the field";
        EXPECT_EQ(store->get(keys::kApiUrl), "https://Files.Example.Test");
        QCoro::waitFor(saving);
        EXPECT_FALSE(state.saving());
        // The token is saved exactly as typed, spaces included, unlike the address.
        EXPECT_EQ(fakes.credentials.secret(), " tok en ") << "saved untrimmed";
        EXPECT_EQ(statuses,
                  (std::vector<std::string>{"Saving settings and checking connection", c.status}));

        // The event metadata carries the normalised address.
        const std::string meta = R"({"apiUrl":"https://Files.Example.Test"})";
        const std::string install = "install settings_saved https://Files.Example.Test " + meta;
        const std::string desktop =
            "desktop settings_saved https://Files.Example.Test  tok en  " + meta;
        const std::string refresh = "refresh https://Files.Example.Test  tok en ";
        const std::string check = "check https://Files.Example.Test quiet";
        // Four calls (two events, refresh and update check), each logged at its start and its end.
        ASSERT_EQ(cloud.log.size(), 8u);
        // Both events go out together, and both have answered before the refresh and
        // the update check start, together.
        EXPECT_LT(cloud.indexOf("+" + install), cloud.indexOf("-" + install));
        EXPECT_LT(cloud.indexOf("+" + desktop), cloud.indexOf("-" + install));
        EXPECT_LT(cloud.indexOf("+" + install), cloud.indexOf("-" + desktop));
        EXPECT_LT(std::max(cloud.indexOf("-" + install), cloud.indexOf("-" + desktop)),
                  cloud.indexOf("+" + refresh));
        EXPECT_LT(cloud.indexOf("+" + check), cloud.indexOf("-" + refresh));
        EXPECT_LT(cloud.indexOf("+" + refresh), cloud.indexOf("-" + check));
    }
}

TEST_F(SettingsTest, aBaseThatIsNoUrlSavesAsTheDefault) {
    auto session = makeSession();
    // Without a scheme the text is no URL, so the default is saved and put back in the field.
    session->state().setWorkingBaseUrl("files.example.test");
    session->state().setWorkingToken("t");
    QCoro::waitFor(saveSettings(*session));
    EXPECT_EQ(session->state().workingBaseUrl(), kDefault);
    EXPECT_EQ(store->get(keys::kApiUrl), kDefault);
}

TEST_F(SettingsTest, aSecondSaveWhileOneRunsDoesNothing) {
    auto session = makeSession();
    session->state().setWorkingBaseUrl("https://files.example.test");
    session->state().setWorkingToken("t");
    auto first = saveSettings(*session);
    // The second call starts while the first is still saving.
    auto second = saveSettings(*session);
    QCoro::waitFor(second);
    // The second save returns without ending the first, so the flag is still set.
    EXPECT_TRUE(session->state().saving());
    QCoro::waitFor(first);
    // A single update check shows the second save sent nothing.
    EXPECT_EQ(cloud.count("+check https://files.example.test quiet"), 1);
    EXPECT_FALSE(session->state().saving());
}

TEST_F(SettingsTest, aTokenTheCredentialStoreRefusesIsReportedAndTheOldOneStays) {
    fakes.credentials.secret() = "old";
    // The credential store refuses writes, yet the address is still saved while the old token
    // stays.
    fakes.credentials.failWith("The desktop keyring is locked");
    cloud.desktopAccepts = true;
    auto session = makeSession();
    session->state().setWorkingBaseUrl("https://files.example.test");
    session->state().setWorkingToken("new");
    QCoro::waitFor(saveSettings(*session));
    fakes.credentials.failWith(std::nullopt);
    EXPECT_EQ(fakes.credentials.secret(), "old");
    EXPECT_EQ(store->get(keys::kApiUrl), "https://files.example.test");
    EXPECT_EQ(session->state().status(),
              "API URL saved, but the API token could not be stored: it needs a desktop keyring "
              "(Secret Service) that is running and unlocked. Try saving again");
    EXPECT_FALSE(session->state().saving());
}

// A folder of its own for a store file that the test prepares.
class StoreFile {
  public:
    StoreFile() {
        char pattern[] = "/tmp/kb-settings-test.XXXXXX";
        // mkdtemp fills in the folder name in place; the store file itself is made later by the
        // test.
        folder_ = ::mkdtemp(pattern);
    }
    ~StoreFile() { std::filesystem::remove_all(folder_); }
    std::string path() const { return folder_ + "/local-store.sqlite3"; }
    // Runs SQL on the file as another program (or another version) would.
    void run(const char* sql) const {
        sqlite3* db = nullptr;
        sqlite3_open(path().c_str(), &db);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

  private:
    std::string folder_;
};

// A later version's table with a column this one does not fill: every write fails.
TEST_F(SettingsTest, aSettingsFileThatRefusesTheAddressFailsTheSaveAndKeepsTheTokenBack) {
    StoreFile file;
    // A two-column insert cannot fill the NOT NULL changed column, which has no default, so the
    // store reads the saved address but cannot replace it.
    file.run(
        "CREATE TABLE kv (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL,"
        " changed TEXT NOT NULL) WITHOUT ROWID;"
        "INSERT INTO kv VALUES ('kestrelbay.desktop.apiUrl', 'https://old.example.test', 'x');");
    // The empty callback drops the store's warnings.
    store = LocalStore::open(file.path(), [](const std::string&) {});
    ASSERT_TRUE(store->persistent());
    fakes.credentials.secret() = "old token";
    cloud.desktopAccepts = true;
    auto session = makeSession();
    session->state().setWorkingBaseUrl("https://new.example.test");
    session->state().setWorkingToken("new token");
    QCoro::waitFor(saveSettings(*session));
    EXPECT_EQ(session->state().status(),
              "Settings not saved: Kestrelbay could not write its settings file");
    EXPECT_FALSE(session->state().saving());
    EXPECT_EQ(store->get(keys::kApiUrl), "https://old.example.test");
    // A failed address write stops the save before the token is written.
    EXPECT_EQ(fakes.credentials.secret(), "old token") << "never meant for the old address";
    EXPECT_TRUE(cloud.log.empty()) << "nothing reported as saved";
}

// The file could not be read, so which address the user saved is not known: the saved
// token goes nowhere until an address is saved again.
TEST_F(SettingsTest, aStoreWhoseFileCouldNotBeReadKeepsTheSavedTokenBackUntilAnAddressIsSaved) {
    StoreFile file;
    { std::ofstream(file.path()) << "not a database"; }
    store = LocalStore::open(file.path(), [](const std::string&) {});
    ASSERT_FALSE(store->contentsKnown());
    fakes.credentials.secret() = "token for another server";
    auto captureView = makeSession("capture");
    // With the saved contents unknown, the capture view gets the default address and no token even
    // though a secret is stored.
    EXPECT_EQ(QCoro::waitFor(captureView->requestConnection()), (Connection{kDefault, ""}));
    EXPECT_FALSE(store->get(keys::kApiUrl)) << "the default is not taken for a saved choice";

    auto mainView = makeSession("main");
    // Loads with no extra steps, then checks the form.
    QCoro::waitFor(mainView->load({}));
    EXPECT_EQ(mainView->state().workingToken(), "") << "the form does not offer it either";
    mainView->state().setWorkingBaseUrl("https://chosen.example.test");
    mainView->state().setWorkingToken("typed token");
    // Saving an address makes the saved choice known again, so the capture view now uses the saved
    // address and token.
    QCoro::waitFor(saveSettings(*mainView));
    EXPECT_EQ(QCoro::waitFor(captureView->requestConnection()),
              (Connection{"https://chosen.example.test", "typed token"}));
}

TEST_F(SettingsTest, resetTokenEmptiesTheFieldAndTheCredentialStoreOnly) {
    fakes.credentials.secret() = "secret";
    ASSERT_TRUE(store->set(keys::kApiUrl, "https://files.example.test"));
    ASSERT_TRUE(store->set(keys::kHistory, "[]"));
    auto session = makeSession();
    session->state().setWorkingBaseUrl("https://typed.example.test");
    session->state().setWorkingToken("secret");
    // Clears only the field and the credential store; the typed base, the saved address and the
    // history stay.
    QCoro::waitFor(resetToken(*session));
    EXPECT_EQ(session->state().workingToken(), "");
    EXPECT_EQ(session->state().workingBaseUrl(), "https://typed.example.test");
    EXPECT_FALSE(fakes.credentials.secret());
    EXPECT_EQ(session->state().status(), "API token cleared. Paste a new token to reconnect.");
    EXPECT_EQ(store->get(keys::kApiUrl), "https://files.example.test");
    EXPECT_EQ(store->get(keys::kHistory), "[]");

    fakes.credentials.secret() = "again";
    // With the credential store failing, the field is still emptied and the status names the
    // keyring problem.
    fakes.credentials.failWith("locked");
    session->state().setWorkingToken("again");
    QCoro::waitFor(resetToken(*session));
    EXPECT_EQ(session->state().workingToken(), "");
    EXPECT_EQ(session->state().status(),
              "Could not clear the saved API token: the desktop keyring (Secret Service) is not "
              "running or locked");
}

TEST_F(SettingsTest, theLoadSequenceReadsTheSettingsFirstThenStartsEveryStepSideBySide) {
    // A plain token and an address with an /api path are stored first, so the load's token move
    // and normalisation can be seen.
    ASSERT_TRUE(store->set(keys::kApiToken, "plain"));
    ASSERT_TRUE(store->set(keys::kApiUrl, "https://files.example.test/api"));
    auto session = makeSession("notify");
    QWidget page;
    bool listening = false;
    ViewSession::LoadSteps steps;
    steps.page = &page;
    // Called by load once every step has started, so the checks inside see the log at that moment.
    steps.startListeners = [&] {
        listening = true;
        // Everything is under way by now, nothing has finished.
        EXPECT_EQ(cloud.log, (std::vector<std::string>{
                                 "loadStored", "+refresh https://files.example.test plain",
                                 "+check https://files.example.test quiet",
                                 "+install app_started https://files.example.test",
                                 "+desktop app_started https://files.example.test plain"}));
        EXPECT_TRUE(session->heartbeatTimer().isActive());
    };
    // Not awaited: the page is marked with the view label at once, and no cloud call has started
    // yet.
    auto loading = session->load(std::move(steps));
    EXPECT_EQ(page.property("kestrelbayWindow").toString(), "notify");
    EXPECT_TRUE(cloud.log.empty()) << "nothing starts before the saved settings are read";
    QCoro::waitFor(loading);
    EXPECT_TRUE(listening);
    EXPECT_TRUE(session->loaded());
    EXPECT_EQ(session->state().workingBaseUrl(), "https://files.example.test");
    EXPECT_EQ(session->state().workingToken(), "plain");
    EXPECT_FALSE(store->get(keys::kApiToken));
    EXPECT_EQ(fakes.credentials.secret(), "plain");
    // The stored address keeps its /api path; only the working field is normalised.
    EXPECT_EQ(store->get(keys::kApiUrl), "https://files.example.test/api");

    // Launch at login and native capture are filled in by steps that finish after load returns.
    ASSERT_TRUE(waitFor([&] { return session->state().launchAtLogin(); }));
    ASSERT_TRUE(waitFor([&] { return session->state().nativeCaptureAvailable(); }));
    EXPECT_EQ(session->state().displayIndex(), 2u);
    EXPECT_EQ(store->get(keys::kLaunchAtLoginPreference), "enabled");
    // Destroying the session removes the window property from the page.
    session.reset();
    EXPECT_FALSE(page.property("kestrelbayWindow").isValid()) << "unmarked when it goes";
}

TEST_F(SettingsTest, aFailedDisplayListingLeavesNativeCaptureUnavailable) {
    fakes.displaysFail = true;
    auto session = makeSession("main");
    QCoro::waitFor(session->load({}));
    // The one display command runs and fails; the short wait lets its outcome reach the state.
    ASSERT_TRUE(waitFor([&] { return fakes.commands.size() == 1; }));
    QTest::qWait(20);
    EXPECT_FALSE(session->state().nativeCaptureAvailable());
}

TEST_F(SettingsTest, aViewWithItsOwnDisplayStateListsThemItselfInPlaceOfTheSession) {
    auto session = makeSession("capture");
    int listed = 0;
    ViewSession::LoadSteps steps;
    // A view that lists displays passes its own step, and the session then runs no display
    // command.
    steps.listDisplays = [&]() -> QCoro::Task<> {
        ++listed;
        co_return;
    };
    QCoro::waitFor(session->load(std::move(steps)));
    // Gives any stray display command time to show before the check.
    QTest::qWait(20);
    EXPECT_EQ(listed, 1);
    EXPECT_TRUE(fakes.commands.empty());
}

TEST_F(SettingsTest, requestsUseTheWorkingSettingsInTheMainViewAndTheSavedOnesElsewhere) {
    ASSERT_TRUE(store->set(keys::kApiUrl, "https://saved.example.test"));
    fakes.credentials.secret() = "saved-token";
    auto mainView = makeSession("main");
    auto captureView = makeSession("capture");
    // Both views get the same typed values in their working fields.
    for (ViewSession* s : {mainView.get(), captureView.get()}) {
        s->state().setWorkingBaseUrl("https://typed.example.test/api/");
        s->state().setWorkingToken("typed-token");
    }
    EXPECT_EQ(QCoro::waitFor(mainView->requestConnection()),
              (Connection{"https://typed.example.test", "typed-token"}));
    // Only the main view uses its working fields; the capture view reads the saved address and the
    // credential secret on each request.
    EXPECT_EQ(QCoro::waitFor(captureView->requestConnection()),
              (Connection{"https://saved.example.test", "saved-token"}));
    // A token saved in the main view is what the capture view's next request uses.
    fakes.credentials.secret() = "newer";
    EXPECT_EQ(QCoro::waitFor(captureView->requestConnection()).token, "newer");
}

TEST_F(SettingsTest, theHeartbeatSendsBothEventsAndANewWorkingBaseRestartsItsPeriod) {
    auto session = makeSession("main");
    // A short interval keeps the heartbeat within the waits below.
    session->setHeartbeatInterval(std::chrono::milliseconds(150));
    QCoro::waitFor(session->load({}));
    // The load's own requests have ended: it logged one entry and four starts and ends.
    ASSERT_TRUE(waitFor([&] { return cloud.log.size() == 9; }));
    // Cleared so the heartbeat's entries are the first in the log.
    cloud.log.clear();
    session->state().setWorkingBaseUrl("https://typed.example.test/");
    ASSERT_TRUE(waitFor([&] { return cloud.log.size() >= 2; }));
    // The install event carries the new working address without its trailing slash.
    EXPECT_EQ(cloud.log[0], "+install heartbeat https://typed.example.test");
    EXPECT_EQ(cloud.log[1], "+desktop heartbeat saved");

    // A six-hour interval makes remainingTime a clear sign of when the timer last started.
    session->setHeartbeatInterval(std::chrono::hours(6));
    session->state().setWorkingBaseUrl("https://other.example.test");
    // After 50 ms the remaining time is below the full interval.
    QTest::qWait(50);
    const int before = session->heartbeatTimer().remainingTime();
    session->state().setWorkingBaseUrl("https://third.example.test");
    // More time remaining than before means the new base started the period over.
    EXPECT_GT(session->heartbeatTimer().remainingTime(), before) << "restarted";
    // Six hours is 21,600,000 ms.
    EXPECT_EQ(session->heartbeatTimer().interval(), 6 * 60 * 60 * 1000);
}

}  // namespace
}  // namespace kb::views
