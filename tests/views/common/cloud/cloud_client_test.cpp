// The cloud client against the real local service on 127.0.0.1.
#include "views/common/cloud/cloud_client.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoroTask>
#include <QImage>
#include <QTest>
#include <fstream>
#include <sstream>

#include "cloud_dev_server.h"
#include "view_fakes.h"
#include "views/common/cloud/notifications.h"
#include "views/common/local_state.h"
#include "views/common/local_store.h"
#include "views/common/store_keys.h"
#include "views/common/view_session.h"

namespace kb::views::cloud {
namespace {

using testing::CloudRecorder;
using testing::NativeFakes;

// Encodes a solid-colour image of the given size as PNG bytes in memory, so tests that need
// distinct files upload different sizes (10x10, 12x12, 14x14).
QByteArray pngOf(int width, int height, QColor color = QColor(30, 120, 200)) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Fields go in the order title, file name, content type, bytes, which is the order the first test
// reads back from the service's stored upload.
UploadForm formOf(QByteArray bytes, std::string name = "kestrelbay_screenshot_001.png") {
    return UploadForm{"Kestrelbay capture", std::move(name), "image/png", std::move(bytes)};
}

// Reads in binary so the stored file can be compared byte for byte with the uploaded PNG.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Keeps the list order, so comparing id vectors checks ordering as well as membership.
std::vector<std::string> idsOf(const std::vector<UploadEntry>& history) {
    std::vector<std::string> ids;
    for (const UploadEntry& entry : history) ids.push_back(entry.id);
    return ids;
}

// Dereferences each parse result without a check, so every object passed in must yield an entry,
// for example by carrying an "id".
std::vector<UploadEntry> entriesOf(const json::Value::Array& objects) {
    std::vector<UploadEntry> entries;
    for (const json::Value& object : objects) entries.push_back(*uploadEntryOf(object));
    return entries;
}

// Builds an upload answer by plain concatenation: id and title go in unescaped, so they must not
// contain quotes, and shareLink is spliced in as raw JSON; answerJson("abc", "", "null") yields
// {"screenshot":{"id":"abc","title":"",...},"shareLink":null}.
std::string answerJson(const std::string& id, const std::string& title,
                       const std::string& shareLink) {
    return R"({"screenshot":{"id":")" + id + R"(","title":")" + title +
           R"(","filename":"shot.png","fileSize":2048,"createdAt":"2026-03-07T09:05:02Z"},)" +
           R"("shareLink":)" + shareLink + "}";
}

// Runs each test against the local development service from the base fixture, with one "capture"
// session that shares an in-memory store and a call recorder.
class CloudClientTest : public kb::test::CloudDevServerTest {
  protected:
    void SetUp() override {
        CloudDevServerTest::SetUp();
        // The saved secret must equal the service's token; without it an upload stops before
        // sending anything, as withoutASavedTokenNothingIsSent shows.
        fakes.credentials.secret() = server.token();
        // The address is written to the store before the session is made, because the session and
        // its client take the store by reference.
        ASSERT_TRUE(store->set(keys::kApiUrl, server.baseUrl()));
        session = makeSession("capture");
    }
    void TearDown() override {
        // Lets recorded calls still outstanding after a test finish, for up to five seconds,
        // before the fixture is torn down.
        EXPECT_TRUE(waitFor([&] { return recorder.pending == 0; }));
    }

    // Sessions made here share the store and recorder, so a second session sees the first one's
    // saved history and hidden ids.
    std::unique_ptr<ViewSession> makeSession(const std::string& label) {
        auto made = std::make_unique<ViewSession>(fakes.client(label), *store, recorder.seams());
        made->enableCloud();
        // A zero delay lets the notification window command appear before the upload call returns,
        // which the first test checks straight away.
        made->notifications()->setWindowDelay(std::chrono::milliseconds(0));
        return made;
    }
    CloudClient& client() { return *session->cloud(); }
    // Runs the Qt event loop until the condition holds or the time runs out, and answers whether
    // it held.
    bool waitFor(std::function<bool()> condition, int ms = 5000) {
        return QTest::qWaitFor(condition, ms);
    }
    // Uploads and answers whether the completion step ran.
    bool upload(UploadForm form) {
        bool completed = false;
        // QCoro::waitFor drives the upload coroutine to its end; the callback only records that
        // the completion step was reached.
        const bool done = QCoro::waitFor(client().upload(std::move(form), [&]() -> QCoro::Task<> {
            completed = true;
            co_return;
        }));
        // The upload's result and whether the completion step ran must agree: a success without
        // that step, or the reverse, fails the test.
        EXPECT_EQ(done, completed);
        return completed;
    }
    std::vector<test::CloudUpload> uploads() {
        // A failed read of the service's list is recorded as a test failure and gives an empty
        // list, so the callers' size checks fail instead of crashing.
        auto stored = server.uploads();
        EXPECT_TRUE(stored.ok());
        return stored.ok() ? *stored : std::vector<test::CloudUpload>{};
    }
    std::string status() { return session->state().status(); }

    NativeFakes fakes;
    std::unique_ptr<LocalStore> store = LocalStore::inMemory();
    CloudRecorder recorder;
    std::unique_ptr<ViewSession> session;
};

TEST_F(CloudClientTest, anUploadStoresTheFileListsItNotifiesReportsAndCopiesTheLink) {
    const QByteArray png = pngOf(300, 200);
    ASSERT_TRUE(upload(formOf(png)));

    const auto stored = uploads();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].title, "Kestrelbay capture");
    EXPECT_EQ(stored[0].filename, "kestrelbay_screenshot_001.png");
    EXPECT_EQ(stored[0].contentType, "image/png");
    EXPECT_EQ(readFile(stored[0].path), png.toStdString());

    EXPECT_EQ(status(), "Uploaded and copied share link");
    EXPECT_EQ(fakes.copiedTexts, std::vector<std::string>{stored[0].shareUrl});

    ASSERT_EQ(client().history().size(), 1u);
    const UploadEntry& entry = client().history()[0];
    // The history entry keeps exactly these five fields, with fileSize as a double equal to the
    // PNG's byte count.
    EXPECT_EQ(json::write(entry.source),
              json::write(json::Value::object({{"id", stored[0].id},
                                               {"title", "Kestrelbay capture"},
                                               {"fileSize", double(png.size())},
                                               {"createdAt", stored[0].createdAt},
                                               {"shareUrl", stored[0].shareUrl}})));
    // The same entry is also written to the store, not only held by the client.
    EXPECT_EQ(idsOf(readHistory(*store)), std::vector<std::string>{stored[0].id});

    // The pending notification is saved with a WebP preview so the notification window can show
    // it.
    const auto pending = readPendingNotification(*store);
    ASSERT_TRUE(pending.has_value());
    EXPECT_EQ(pending->shareUrl, stored[0].shareUrl);
    EXPECT_EQ(pending->fallbackId, stored[0].id);
    ASSERT_TRUE(pending->previewDataUrl.has_value());
    EXPECT_TRUE(pending->previewDataUrl->starts_with("data:image/webp;base64,"));

    EXPECT_EQ(fakes.windowCommands,
              std::vector<std::string>{"capture show_upload_notification_window"});
    // Exactly one analytics line carries the service address, the token and a payload with
    // hasShareUrl true and the file size.
    EXPECT_EQ(
        recorder.count("+desktop upload_success " + server.baseUrl() + " " + server.token() +
                       R"( {"hasShareUrl":true,"fileSize":)" + std::to_string(png.size()) + "}"),
        1);
    EXPECT_FALSE(client().busy());
}

TEST_F(CloudClientTest, anAnswerWithoutLinkOrTitleIsUploadedWithItsIdAndFileName) {
    // A shareLink of null and a missing shareLink must be handled alike.
    const std::pair<std::string, std::string> answers[] = {
        {answerJson("abc", "", "null"), "shareLink null"},
        {R"({"screenshot":{"id":"abc","title":"","filename":"shot.png","fileSize":2048,)"
         R"("createdAt":"2026-03-07T09:05:02Z"}})",
         "shareLink absent"},
    };
    for (const auto& [body, what] : answers) {
        // Clearing the copied texts lets each case check that it copied nothing.
        fakes.copiedTexts.clear();
        ASSERT_TRUE(server
                        .setFault("upload",
                                  {.status = 201, .body = body, .contentType = "application/json"})
                        .ok());
        ASSERT_TRUE(upload(formOf(pngOf(20, 20)))) << what;
        EXPECT_EQ(status(), "Uploaded") << what;
        EXPECT_TRUE(fakes.copiedTexts.empty()) << what;
        const auto pending = readPendingNotification(*store);
        ASSERT_TRUE(pending.has_value()) << what;
        // An empty title falls back to the file name "shot.png", and without a link the value to
        // copy falls back to the id "abc".
        EXPECT_EQ(pending->title, "shot.png") << what;
        EXPECT_EQ(pending->shareUrl, std::nullopt) << what;
        EXPECT_EQ(pending->copyValue(), "abc") << what;
        EXPECT_EQ(client().history()[0].title, "shot.png") << what;
        EXPECT_EQ(client().history()[0].shareUrl, std::nullopt) << what;
    }
}

TEST_F(CloudClientTest, theSameIdUploadedAgainIsListedOnceAtTheTop) {
    ASSERT_TRUE(upload(formOf(pngOf(10, 10))));
    ASSERT_TRUE(upload(formOf(pngOf(12, 12))));
    const std::string first = uploads()[0].id;
    // Wait for the refreshes the uploads started, so they cannot land after the answer.
    ASSERT_TRUE(waitFor([&] { return client().history().size() == 2; }));
    // Gives any later refresh time to settle before the faults below take effect.
    QTest::qWait(200);
    // With times = 1, only the next upload gets this answer, which reuses the id of the service's
    // first upload under the new title "again".
    ASSERT_TRUE(server
                    .setFault("upload", {.status = 201,
                                         .body = answerJson(first, "again", R"({"url":"u"})"),
                                         .contentType = "application/json",
                                         .times = 1})
                    .ok());
    // Refreshes fail from here on, so the list afterwards shows only the client's own insertion.
    ASSERT_TRUE(server.setFault("history", {.status = 500, .body = "down"}).ok());
    ASSERT_TRUE(upload(formOf(pngOf(14, 14))));
    // The repeated id replaces its old entry and moves to the top instead of adding a third.
    ASSERT_EQ(client().history().size(), 2u);
    EXPECT_EQ(client().history()[0].id, first);
    EXPECT_EQ(client().history()[0].title, "again");
}

TEST_F(CloudClientTest, theLocalHistoryKeepsTwentyEntries) {
    json::Value::Array old;
    // Twenty entries old0 to old19 fill the history to its limit.
    for (int i = 0; i < 20; ++i)
        old.push_back(json::Value::object({{"id", "old" + std::to_string(i)}}));
    ASSERT_TRUE(writeHistory(*store, entriesOf(old)));
    client().loadStored();
    // With refreshes failing, the service cannot replace the list, so the stored twenty plus the
    // new upload must drop old19 and end at old18.
    ASSERT_TRUE(server.setFault("history", {.status = 500}).ok());
    ASSERT_TRUE(upload(formOf(pngOf(10, 10))));
    const auto ids = idsOf(readHistory(*store));
    ASSERT_EQ(ids.size(), 20u);
    EXPECT_EQ(ids.front(), uploads()[0].id);
    EXPECT_EQ(ids.back(), "old18");
}

TEST_F(CloudClientTest, aRefusedOrUnreachableUploadShowsWhyAndChangesNothing) {
    struct Case {
        test::CloudFault fault;
        std::string status;
    };
    // Cases: a 413 with a body shows that body, a 500 with no body shows a generic text, and a 201
    // whose JSON cannot be parsed shows a reading error.
    const Case cases[] = {
        {{.status = 413, .body = "The screenshot is too large"}, "The screenshot is too large"},
        {{.status = 500, .body = ""}, "Upload failed"},
        {{.status = 201, .body = "not json", .contentType = "application/json"},
         "The service's upload answer could not be read"},
    };
    for (const Case& c : cases) {
        // The status is reset on each pass so that each case's check sees the status that case
        // set.
        session->state().setStatus("Ready");
        ASSERT_TRUE(server.setFault("upload", c.fault).ok());
        EXPECT_FALSE(upload(formOf(pngOf(10, 10))));
        EXPECT_EQ(status(), c.status);
        EXPECT_TRUE(client().history().empty());
        EXPECT_FALSE(readPendingNotification(*store).has_value());
        EXPECT_TRUE(fakes.copiedTexts.empty());
        EXPECT_TRUE(fakes.windowCommands.empty());
        EXPECT_FALSE(client().busy());
    }
    EXPECT_EQ(recorder.count("+desktop upload_success"), 0);
}

TEST_F(CloudClientTest, aDroppedConnectionGivesTheTransportsMessage) {
    // With the connection dropped, the status must be a transport message, neither the generic
    // failure text nor the success text.
    ASSERT_TRUE(server.setFault("upload", {.drop = true}).ok());
    EXPECT_FALSE(upload(formOf(pngOf(10, 10))));
    EXPECT_FALSE(status().empty());
    EXPECT_NE(status(), "Upload failed");
    EXPECT_NE(status(), "Uploaded");
    EXPECT_TRUE(client().history().empty());
}

TEST_F(CloudClientTest, aServiceThatStopsAnsweringIsGivenUpAfterTheStallTimeout) {
    // A 400 ms stall timeout ends the 4 s delayed answer; the message reports it as 1 second.
    client().http().setStallTimeout(std::chrono::milliseconds(400));
    ASSERT_TRUE(server.setFault("upload", {.delayMs = 4000}).ok());
    EXPECT_FALSE(upload(formOf(pngOf(10, 10))));
    EXPECT_EQ(status(), "The service did not respond for 1 second");
}

TEST_F(CloudClientTest, anUnreachableServiceGivesTheTransportsMessage) {
    // With the service stopped, the status is the transport's own text for a refused connection.
    server.stop();
    EXPECT_FALSE(upload(formOf(pngOf(10, 10))));
    EXPECT_EQ(status(), "Connection refused");
}

TEST_F(CloudClientTest, withoutASavedTokenNothingIsSent) {
    // With no secret saved, the upload fails with a prompt, and the service's request log, cleared
    // just before, stays empty.
    fakes.credentials.secret().reset();
    ASSERT_TRUE(server.clearRequests().ok());
    EXPECT_FALSE(upload(formOf(pngOf(10, 10))));
    EXPECT_EQ(status(), "Paste and save a desktop API token first");
    auto requests = server.requests();
    ASSERT_TRUE(requests.ok());
    EXPECT_TRUE(requests->empty());
}

TEST_F(CloudClientTest, aRefreshLeavesHiddenEntriesOutAndAFailureChangesNothing) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(upload(formOf(pngOf(10 + i, 10))));
    const auto stored = uploads();
    // Hiding the second upload means a refresh lists only the third and the first, and the store
    // then matches the client's list.
    ASSERT_TRUE(writeHiddenHistoryIds(*store, {stored[1].id}));
    QCoro::waitFor(client().refresh({server.baseUrl(), server.token()}));
    EXPECT_EQ(idsOf(client().history()), (std::vector<std::string>{stored[2].id, stored[0].id}));
    EXPECT_EQ(idsOf(readHistory(*store)), idsOf(client().history()));

    const std::string before = *store->get(keys::kHistory);
    // Each failure (401, a JSON object without the expected list, truncated JSON, a dropped
    // connection) must leave the list, the stored history and the status unchanged.
    const test::CloudFault failures[] = {
        {.status = 401, .body = "Token expired"},
        {.status = 200, .body = R"({"items":[]})", .contentType = "application/json"},
        {.status = 200, .body = "[", .contentType = "application/json"},
        {.drop = true},
    };
    for (const test::CloudFault& fault : failures) {
        session->state().setStatus("Ready");
        ASSERT_TRUE(server.setFault("history", fault).ok());
        QCoro::waitFor(client().refresh({server.baseUrl(), server.token()}));
        EXPECT_EQ(client().history().size(), 2u) << fault.body;
        EXPECT_EQ(*store->get(keys::kHistory), before) << fault.body;
        EXPECT_EQ(status(), "Ready") << fault.body;
    }
}

TEST_F(CloudClientTest, requestsStillWaitingEndAtOnceWhenTheClientGoes) {
    // Both requests are held for three seconds, much longer than the 300 ms wait below.
    ASSERT_TRUE(server.setFault("history", {.delayMs = 3000}).ok());
    ASSERT_TRUE(server.setFault("delete", {.delayMs = 3000}).ok());
    QCoro::Task<> refresh = client().refresh({server.baseUrl(), server.token()});
    QCoro::Task<> removal = client().deleteFromServer("shot-1");
    QTest::qWait(300);  // both are sent; the service holds them for three seconds
    ASSERT_FALSE(refresh.isReady());
    ASSERT_FALSE(removal.isReady());

    // Destroying the session must complete both tasks at once, without running the event loop any
    // further.
    session.reset();
    EXPECT_TRUE(refresh.isReady()) << "nothing is left waiting for an answer";
    EXPECT_TRUE(removal.isReady());
}

TEST_F(CloudClientTest, aRemovedEntryIsHiddenForGoodButStaysOnTheService) {
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(upload(formOf(pngOf(10 + i, 10))));
    const auto stored = uploads();
    // Removing from the desktop history hides the id locally and saves it in the store; nothing is
    // deleted on the service.
    client().removeFromDesktopHistory(stored[0].id);
    EXPECT_EQ(status(), "Removed from desktop history");
    EXPECT_EQ(idsOf(client().history()), std::vector<std::string>{stored[1].id});
    EXPECT_EQ(readHiddenHistoryIds(*store), std::vector<std::string>{stored[0].id});

    // A later refresh still leaves the hidden id out, while the service keeps both uploads.
    QCoro::waitFor(client().refresh({server.baseUrl(), server.token()}));
    EXPECT_EQ(idsOf(client().history()), std::vector<std::string>{stored[1].id});
    EXPECT_EQ(uploads().size(), 2u);
}

TEST_F(CloudClientTest, deletingOnTheServerRemovesTheEntryOrShowsTheServicesText) {
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(upload(formOf(pngOf(10 + i, 10))));
    const auto stored = uploads();
    // Waiting for both thumbnails lets the last check see that deleting also drops the cached one.
    ASSERT_TRUE(waitFor([&] { return client().thumbnails().size() == 2; }));

    // The first deletion is answered 401 and shows the body; the next, 404 with no body, shows the
    // generic text.
    ASSERT_TRUE(
        server.setFault("delete", {.status = 401, .body = "Token expired", .times = 1}).ok());
    QCoro::waitFor(client().deleteFromServer(stored[0].id));
    EXPECT_EQ(status(), "Token expired");
    EXPECT_EQ(client().history().size(), 2u);

    ASSERT_TRUE(server.setFault("delete", {.status = 404, .body = "", .times = 1}).ok());
    QCoro::waitFor(client().deleteFromServer(stored[0].id));
    EXPECT_EQ(status(), "Could not delete screenshot");

    // With both one-time faults used up, this deletion succeeds and removes the entry from the
    // list, the store, the thumbnail cache and the service.
    QCoro::waitFor(client().deleteFromServer(stored[0].id));
    EXPECT_EQ(status(), "Screenshot deleted");
    EXPECT_EQ(idsOf(client().history()), std::vector<std::string>{stored[1].id});
    EXPECT_EQ(idsOf(readHistory(*store)), std::vector<std::string>{stored[1].id});
    EXPECT_EQ(client().thumbnail(stored[0].id), nullptr);
    EXPECT_TRUE(readHiddenHistoryIds(*store).empty());
    EXPECT_EQ(uploads().size(), 1u);
    EXPECT_FALSE(client().busy());
}

TEST_F(CloudClientTest, everyListedEntryGetsItsThumbnailUnlessTheServiceRefusesIt) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(upload(formOf(pngOf(40 + i, 30))));
    const auto stored = uploads();
    ASSERT_TRUE(waitFor([&] { return client().thumbnails().size() == 3; }));
    for (const auto& shot : stored) {
        const QImage* thumb = client().thumbnail(shot.id);
        ASSERT_NE(thumb, nullptr);
        EXPECT_FALSE(thumb->isNull());
    }

    // A fresh view whose thumbnail requests are refused keeps its placeholders.
    ASSERT_TRUE(server.setFault("thumbnail", {.status = 500, .body = "no"}).ok());
    // A second session reads the same store and is given the service address and token, so its
    // refresh lists all three uploads while every thumbnail request is refused.
    auto other = makeSession("main");
    other->state().setWorkingBaseUrl(server.baseUrl());
    other->state().setWorkingToken(server.token());
    QCoro::waitFor(other->cloud()->refresh({server.baseUrl(), server.token()}));
    EXPECT_EQ(other->cloud()->history().size(), 3u);
    // Waits for the thumbnail requests to be answered; none of the refusals may produce a cached
    // thumbnail.
    QTest::qWait(300);
    EXPECT_TRUE(other->cloud()->thumbnails().empty());
}

TEST_F(CloudClientTest, anEntryIdCannotReachAnotherPathOfTheService) {
    // The stored id and the id to delete both contain path and query characters.
    json::Value::Array history{json::Value::object({{"id", "../../admin/state"}})};
    ASSERT_TRUE(writeHistory(*store, entriesOf(history)));
    ASSERT_TRUE(server.clearRequests().ok());
    QCoro::waitFor(client().deleteFromServer("../x?y"));
    client().loadStored();
    QTest::qWait(300);
    auto requests = server.requests();
    ASSERT_TRUE(requests.ok());
    std::vector<std::string> targets;
    for (const auto& r : *requests) targets.push_back(r.method + " " + r.target);
    // Each id must be percent-encoded as one path segment ('/' becomes %2F, '?' becomes %3F),
    // giving exactly the deletion followed by the thumbnail request.
    EXPECT_EQ(targets, (std::vector<std::string>{
                           "DELETE /api/screenshots/desktop-history/..%2Fx%3Fy",
                           "GET /api/screenshots/desktop-history/..%2F..%2Fadmin%2Fstate/thumbnail",
                       }));
}

}  // namespace
}  // namespace kb::views::cloud
