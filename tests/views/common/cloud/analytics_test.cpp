// Events, the update check and Install update of one view against the local service.
#include <gtest/gtest.h>

#include <QTest>

#include "../view_fakes.h"
#include "cloud_dev_server.h"
#include "kestrelbay/build_config.h"
#include "views/common/cloud/service_analytics.h"
#include "views/common/cloud/update_check.h"
#include "views/common/local_store.h"
#include "views/common/saved_settings.h"
#include "views/common/update_operations.h"
#include "views/common/view_session.h"

namespace kb::views {
namespace {

using test::CloudEvent;
using test::CloudFault;

// A fixed clock reading returned by options.now; it appears verbatim as the t and ts query values.
constexpr std::int64_t kNow = 1700000000123;
// Loopback port 1, used as a base that the service requests cannot reach.
const std::string kDeadBase = "http://127.0.0.1:1";

// Returns member keys in stored order, so that the order of a payload's members can be compared.
std::vector<std::string> keysOf(const json::Value& object) {
    std::vector<std::string> keys;
    for (const auto& member : object.asObject()) keys.push_back(member.key);
    return keys;
}

class AnalyticsTest : public test::CloudDevServerTest {
  protected:
    // Requests go to the local dev server, which is both the working base and the default one, so
    // fallbacks land there too. The update command is registered before the session exists. The
    // seams then replace analytics and the update checker with the service versions, all using
    // fixed options.
    void SetUp() override {
        CloudDevServerTest::SetUp();
        // The handler records every argument, with null for absent optional ones. It also records
        // how many desktop events the server had already received at call time, which lets the
        // install test see the start event arrive first.
        fakes.table.add(
            commands::kDownloadAndStartUpdate,
            {{"url", shell::ArgType::Text},
             {"version", shell::ArgType::Text},
             {"sha256", shell::ArgType::OptionalText},
             {"size", shell::ArgType::OptionalNonNegativeInteger}},
            [this](const shell::CommandArgs& args, const shell::CallContext&) {
                updateCalls.push_back(json::Value::object(
                    {{"url", args.text("url")},
                     {"version", args.text("version")},
                     {"sha256", args.optionalText("sha256")
                                    ? json::Value(*args.optionalText("sha256"))
                                    : json::Value()},
                     {"size", args.optionalNonNegativeInteger("size")
                                  ? json::Value(double(*args.optionalNonNegativeInteger("size")))
                                  : json::Value()},
                     {"eventsBefore", double(eventCount("desktop"))}}));
                // updateFails makes the command answer with a failure instead of a path.
                if (updateFails) return CommandAnswer::failure("Download failed: 404");
                return CommandAnswer::success(
                    json::Value::object({{"path", "/tmp/Kestrelbay.AppImage"}}));
            });
        // The session talks to the native side through the client named "main" and keeps its
        // settings in the in-memory store.
        session = std::make_unique<ViewSession>(fakes.client("main"), *store);
        cloud::ServiceOptions options;
        options.defaultBaseUrl = server.baseUrl();
        options.releaseChannel = "linux";
        options.os = "TestOS 1.0 (x86_64)";
        options.now = [] { return kNow; };
        // imageLimit bounds how long an install image may take before it is given up, well below
        // the 3000 ms delay used in the fault test.
        options.imageLimit = std::chrono::milliseconds(400);
        ViewSeams seams;
        seams.analytics = std::make_unique<cloud::ServiceAnalytics>(*session, options);
        seams.updates = std::make_unique<cloud::ServiceUpdateChecker>(*session, options);
        session->useSeams(std::move(seams));
        // A working base and token that match the server make the default connection valid unless
        // a test overrides them.
        session->state().setWorkingBaseUrl(server.baseUrl());
        session->state().setWorkingToken(server.token());
    }

    std::size_t eventCount(std::string_view kind) {
        auto events = server.events(kind);
        // A failed query counts as no events.
        return events ? events->size() : 0;
    }
    // Polls for up to 5000 ms for events that are sent without waiting, such as report and the
    // update check. It returns what arrived, which may be fewer than count.
    std::vector<CloudEvent> waitForEvents(std::string_view kind, std::size_t count) {
        std::vector<CloudEvent> out;
        (void)QTest::qWaitFor(
            [&] {
                auto events = server.events(kind);
                if (events) out = *events;
                return out.size() >= count;
            },
            5000);
        return out;
    }
    // Service requests whose target begins with `prefix`.
    std::vector<std::string> requestsTo(const std::string& prefix) {
        std::vector<std::string> out;
        auto requests = server.requests();
        if (requests)
            for (const auto& r : *requests)
                if (r.target.starts_with(prefix)) out.push_back(r.method + " " + r.target);
        return out;
    }
    Analytics& analytics() { return session->analytics(); }
    // The version comes first, which the test without a version relies on.
    json::Value release(std::string version, bool withNotes = true) {
        json::Value r = json::Value::object(
            {{"version", std::move(version)},
             {"downloadUrl", server.baseUrl() + "/downloads/Kestrelbay.AppImage"},
             {"sha256", nullptr}});
        if (withNotes) r.set("notes", json::Value::Array{"Faster uploads", "Second note"});
        return r;
    }

    testing::NativeFakes fakes;
    std::unique_ptr<LocalStore> store = LocalStore::inMemory();
    std::unique_ptr<ViewSession> session;
    std::vector<json::Value> updateCalls;
    bool updateFails = false;
};

// Desktop events need a token, from the connection or from the saved settings; with neither, they
// fail before any request. Install events need no token and carry installId, version, os and
// eventType, with no metadata when nullptr is passed.
TEST_F(AnalyticsTest, withoutATokenNoDesktopEventLeavesWhileInstallEventsStillGo) {
    const Connection tokenless{server.baseUrl(), ""};
    EXPECT_FALSE(QCoro::waitFor(analytics().sendDesktopEvent("app_started", tokenless, nullptr)));
    // No token saved either.
    EXPECT_FALSE(QCoro::waitFor(analytics().sendDesktopEvent("heartbeat", std::nullopt, nullptr)));
    EXPECT_TRUE(
        QCoro::waitFor(analytics().sendInstallEvent("app_started", server.baseUrl(), nullptr)));

    EXPECT_TRUE(requestsTo("/api/analytics/desktop-event").empty());
    auto events = server.events();
    ASSERT_TRUE(events.ok());
    ASSERT_EQ(events->size(), 1u);
    EXPECT_EQ(events->front().kind, "install");
    EXPECT_EQ(events->front().body,
              R"x({"installId":")x" + installId(*store) + R"x(","appVersion":")x" +
                  std::string(config::kVersion) +
                  R"x(","os":"TestOS 1.0 (x86_64)","eventType":"app_started"})x");
}

// A trailing "/api/" reduces to the same endpoint, and metadata keeps its insertion order. An
// unknown token makes the call return false.
TEST_F(AnalyticsTest, aDesktopEventCarriesTheTokenAndItsMembersInOrder) {
    json::Value metadata(json::Value::Object{});
    metadata.set("hasShareUrl", false);
    metadata.set("fileSize", 2048);
    // The base as typed: with "/api" and a trailing slash it reaches the same endpoint.
    EXPECT_TRUE(QCoro::waitFor(analytics().sendDesktopEvent(
        "upload_success", Connection{server.baseUrl() + "/api/", server.token()}, metadata)));
    auto events = server.events("desktop");
    ASSERT_TRUE(events.ok());
    ASSERT_EQ(events->size(), 1u);
    EXPECT_EQ(keysOf(events->front().payload),
              (std::vector<std::string>{"installId", "appVersion", "os", "eventType", "metadata"}));
    EXPECT_EQ(json::write(events->front().payload["metadata"]),
              R"({"hasShareUrl":false,"fileSize":2048})");

    // A token the service does not know is not accepted.
    EXPECT_FALSE(QCoro::waitFor(analytics().sendDesktopEvent(
        "upload_success", Connection{server.baseUrl(), "expired"}, nullptr)));
}

// report() with no connection reads the stored apiUrl and the saved credential at that moment, not
// the working token, and omits metadata.
TEST_F(AnalyticsTest, aDesktopEventWithoutConnectionUsesTheSavedSettingsOfThatMoment) {
    ASSERT_TRUE(store->set("kestrelbay.desktop.apiUrl", server.baseUrl()));
    fakes.credentials.secret() = server.token();
    session->state().setWorkingToken("typed-but-not-saved");
    analytics().report("capture_started");
    auto events = waitForEvents("desktop", 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events.front().payload["eventType"].asString(), "capture_started");
    EXPECT_FALSE(events.front().payload.find("metadata"));
}

// A 500 on the JSON POST falls back to a GET for the gif. It sends the same fields as query
// parameters plus t, with spaces as + and parentheses percent-encoded. A loaded image counts as
// sent.
TEST_F(AnalyticsTest, anInstallEventRefusedAsJsonCountsWhenTheImageLoads) {
    ASSERT_TRUE(server.setFault("install-event", CloudFault{.status = 500}).ok());
    EXPECT_TRUE(
        QCoro::waitFor(analytics().sendInstallEvent("heartbeat", server.baseUrl(), nullptr)));

    // The base equals the default one: each request goes out once.
    EXPECT_EQ(
        requestsTo("/api/analytics/install-event"),
        (std::vector<std::string>{
            "POST /api/analytics/install-event",
            "GET /api/analytics/install-event.gif?installId=" + installId(*store) +
                "&appVersion=" + std::string(config::kVersion) +
                "&os=TestOS+1.0+%28x86_64%29&eventType=heartbeat&t=" + std::to_string(kNow)}));
    auto events = server.events("install-gif");
    ASSERT_TRUE(events.ok());
    ASSERT_EQ(events->size(), 1u);
    EXPECT_EQ(keysOf(events->front().params),
              (std::vector<std::string>{"installId", "appVersion", "os", "eventType", "t"}));
}

// kDeadBase fails to connect, so the event moves on to the default base and arrives with its
// metadata unchanged.
TEST_F(AnalyticsTest, anInstallEventMovesOnToTheDefaultBaseWhenTheGivenOneCannotBeReached) {
    EXPECT_TRUE(QCoro::waitFor(analytics().sendInstallEvent(
        "settings_saved", kDeadBase, json::Value::object({{"apiUrl", kDeadBase}}))));
    auto events = server.events("install");
    ASSERT_TRUE(events.ok());
    ASSERT_EQ(events->size(), 1u);
    EXPECT_EQ(json::write(events->front().payload["metadata"]),
              R"({"apiUrl":")" + kDeadBase + R"("})");
}

// Both routes fail here: the POST gets 404 and the image takes longer than imageLimit. A 200 whose
// body is text is not an image either, so it does not count.
TEST_F(AnalyticsTest, anImageThatNeitherLoadsNorFailsIsGivenUpAndNothingIsAccepted) {
    ASSERT_TRUE(server.setFault("install-event", CloudFault{.status = 404}).ok());
    ASSERT_TRUE(server.setFault("install-event-gif", CloudFault{.delayMs = 3000}).ok());
    EXPECT_FALSE(QCoro::waitFor(analytics().sendInstallEvent("heartbeat", kDeadBase, nullptr)));
    // An answer that is not an image does not count either.
    ASSERT_TRUE(server.setFault("install-event-gif", CloudFault{.status = 200, .body = "ok"}).ok());
    EXPECT_FALSE(QCoro::waitFor(analytics().sendInstallEvent("heartbeat", kDeadBase, nullptr)));
}

// The dead base never reaches the server, so only one releases request is recorded, from the
// default base with ts=kNow. A newer version is stored with its notes and announced in the status
// even on a quiet check, and an "available" event follows.
TEST_F(AnalyticsTest,
       aBaseThatCannotBeReachedIsFollowedByTheDefaultOneAndAQuietCheckStillWritesTheStatus) {
    ASSERT_TRUE(server.setRelease("linux", release("0.5.0")).ok());
    QCoro::waitFor(session->updates().check(kDeadBase, UpdateCheckMode::Quiet));

    ASSERT_TRUE(session->state().newerRelease());
    EXPECT_EQ(session->state().newerRelease()->version, "0.5.0");
    EXPECT_EQ(session->state().newerRelease()->notes.front(), "Faster uploads");
    EXPECT_EQ(session->state().status(), "Update v0.5.0 is available");
    EXPECT_EQ(
        requestsTo("/api/releases/"),
        (std::vector<std::string>{"GET /api/releases/linux/latest?ts=" + std::to_string(kNow)}));
    auto events = waitForEvents("desktop", 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(json::write(events.front().payload["metadata"]),
              R"({"result":"available","targetVersion":"0.5.0"})");
}

// A trailing slash normalises to the default base, so that base is not asked twice. A quiet
// failure leaves the status alone, while an announced one reports it. The known release stays and
// no event is sent.
TEST_F(AnalyticsTest, aBaseEqualToTheDefaultIsAskedOnceAndAFailureKeepsTheKnownRelease) {
    ReleaseInfo known{"0.6.0", "https://example.test/k.AppImage", std::nullopt, {}};
    session->state().setNewerRelease(known);
    ASSERT_TRUE(server.setFault("release", CloudFault{.status = 503}).ok());
    QCoro::waitFor(session->updates().check(server.baseUrl() + "/", UpdateCheckMode::Quiet));
    EXPECT_EQ(requestsTo("/api/releases/").size(), 1u);
    EXPECT_EQ(session->state().status(), "Ready") << "a quiet check says nothing";

    QCoro::waitFor(session->updates().check(server.baseUrl(), UpdateCheckMode::Announced));
    EXPECT_EQ(session->state().status(), "Could not check for updates");
    EXPECT_EQ(session->state().newerRelease(), known);
    EXPECT_EQ(eventCount("desktop"), 0u);
}

TEST_F(AnalyticsTest, anAnswerWithoutVersionIsAFailureOfThatBaseAndSendsNoEvent) {
    json::Value noVersion = release("0.5.0");
    // Erases the first member, which release() makes "version".
    noVersion.asObject().erase(noVersion.asObject().begin());
    ASSERT_TRUE(server.setRelease("linux", noVersion).ok());
    QCoro::waitFor(session->updates().check(kDeadBase, UpdateCheckMode::Announced));
    EXPECT_EQ(session->state().status(), "Could not check for updates");
    EXPECT_FALSE(session->state().newerRelease());
    // Gives any event a chance to arrive before asserting that there is none.
    QTest::qWait(200);
    EXPECT_EQ(eventCount("desktop"), 0u);
}

// An answer equal to the running version clears a stored newer release. Only the announced check
// says it is up to date, yet both checks send a "current" event.
TEST_F(AnalyticsTest, aReleaseThatIsNotNewerClearsTheKnownOneAndOnlyAnAnnouncedCheckSaysSo) {
    ASSERT_TRUE(server.setRelease("linux", release(std::string(config::kVersion))).ok());
    session->state().setNewerRelease(ReleaseInfo{"9.9.9", "", std::nullopt, {}});
    QCoro::waitFor(session->updates().check(server.baseUrl(), UpdateCheckMode::Quiet));
    EXPECT_FALSE(session->state().newerRelease());
    EXPECT_EQ(session->state().status(), "Ready");

    QCoro::waitFor(session->updates().check(server.baseUrl(), UpdateCheckMode::Announced));
    EXPECT_EQ(session->state().status(),
              "Kestrelbay v" + std::string(config::kVersion) + " is up to date");
    auto events = waitForEvents("desktop", 2);
    ASSERT_EQ(events.size(), 2u);
    for (const CloudEvent& e : events)
        EXPECT_EQ(json::write(e.payload["metadata"]), R"({"result":"current"})");
}

// The start event with targetVersion is sent and received before the native command runs. The
// command gets the url, the version, a null sha256 and the fifth ReleaseInfo field as size.
// installing goes on, then off.
TEST_F(AnalyticsTest, installReportsItsStartBeforeTheDownloadAndPassesTheReleaseOn) {
    ReleaseInfo newer{
        "0.5.0-rc.1", server.baseUrl() + "/downloads/K.AppImage", std::nullopt, {}, 4194304};
    session->state().setNewerRelease(newer);
    std::vector<bool> installing;
    QObject::connect(&session->state(), &ViewState::installingChanged,
                     [&](bool on) { installing.push_back(on); });
    QCoro::waitFor(installUpdate(*session));

    ASSERT_EQ(updateCalls.size(), 1u);
    EXPECT_EQ(json::write(updateCalls[0]),
              R"({"url":")" + newer.downloadUrl +
                  R"(","version":"0.5.0-rc.1","sha256":null,"size":4194304,"eventsBefore":1})");
    auto events = server.events("desktop");
    ASSERT_TRUE(events.ok());
    ASSERT_EQ(events->size(), 1u);
    EXPECT_EQ(json::write(events->front().payload["metadata"]),
              R"({"targetVersion":"0.5.0-rc.1"})");
    EXPECT_EQ(session->state().status(), "Update installer started. Kestrelbay will close.");
    EXPECT_EQ(installing, (std::vector<bool>{true, false}));
}

// A failed command sets the status and keeps the release offered, and the service's 500 on the
// event does not stop the install. With no release, installUpdate calls nothing.
TEST_F(AnalyticsTest, aFailedInstallSaysSoAndKeepsTheReleaseOffered) {
    ReleaseInfo newer{"0.5.0", server.baseUrl() + "/downloads/K.AppImage", "ABC", {}};
    session->state().setNewerRelease(newer);
    updateFails = true;
    // The service being down does not stop the install.
    ASSERT_TRUE(server.setFault("desktop-event", CloudFault{.status = 500}).ok());
    QCoro::waitFor(installUpdate(*session));
    ASSERT_EQ(updateCalls.size(), 1u);
    EXPECT_EQ(updateCalls[0]["sha256"].asString(), "ABC");
    EXPECT_EQ(session->state().status(), "Could not start update installer");
    EXPECT_EQ(session->state().newerRelease(), newer);
    EXPECT_FALSE(session->state().installing());

    // Without a known release there is nothing to install.
    session->state().setNewerRelease(std::nullopt);
    QCoro::waitFor(installUpdate(*session));
    EXPECT_EQ(updateCalls.size(), 1u);
}

// On the package manager route the download page opens instead. There is no command, no event and
// no installing change, and the release stays.
TEST_F(AnalyticsTest, aPackageInstalledCopyOpensTheDownloadPageInsteadOfDownloading) {
    session->setUpdateRoute(UpdateRoute::PackageManager);
    ReleaseInfo newer{"0.5.0", server.baseUrl() + "/downloads/K.AppImage", "ABC", {}};
    session->state().setNewerRelease(newer);
    std::vector<bool> installing;
    QObject::connect(&session->state(), &ViewState::installingChanged,
                     [&](bool on) { installing.push_back(on); });
    QCoro::waitFor(installUpdate(*session));

    EXPECT_TRUE(updateCalls.empty());
    EXPECT_EQ(fakes.openedUrls, (std::vector<std::string>{std::string(config::kDownloadPageUrl)}));
    EXPECT_EQ(session->state().status(),
              "Opened the download page: your system's package manager updates Kestrelbay");
    // No install starts, so none is reported.
    EXPECT_EQ(eventCount("desktop"), 0u);
    EXPECT_TRUE(installing.empty());
    EXPECT_EQ(session->state().newerRelease(), newer);
}

}  // namespace
}  // namespace kb::views
