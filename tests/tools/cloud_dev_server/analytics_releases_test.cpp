// Analytics events, the install-event image, releases and downloads against the running server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "service_client.h"

namespace kb::test {
namespace {

using ::testing::ElementsAre;

// Member order as the client sends it; the service must keep the body as it came.
const std::string kEvent =
    R"({"installId":"4f1c","appVersion":"0.4.30","os":"X11; Linux x86_64","eventType":"upload_success","metadata":{"hasShareUrl":true,"fileSize":1234}})";

// post sends through a client made for the given token; the content type can be varied to test
// refusals.
class AnalyticsTest : public CloudDevServerTest {
  protected:
    httplib::Result post(const std::string& path, const std::string& body, const std::string& token,
                         const std::string& type = "application/json") {
        return clientFor(server, token)->Post(path, body, type);
    }
};

// The stored body must equal kEvent byte for byte, and keysOf must list the payload members in the
// order sent.
TEST_F(AnalyticsTest, DesktopEventIsRecordedExactlyAsSent) {
    httplib::Result r = post("/api/analytics/desktop-event", kEvent, server.token());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;

    auto events = server.events();
    ASSERT_TRUE(events.ok()) << events.error();
    ASSERT_EQ(events->size(), 1u);
    const CloudEvent& e = events->front();
    EXPECT_EQ(e.kind, "desktop");
    EXPECT_EQ(e.body, kEvent);
    EXPECT_THAT(keysOf(e.payload),
                ElementsAre("installId", "appVersion", "os", "eventType", "metadata"));
    EXPECT_EQ(e.payload["metadata"]["fileSize"].asNumber(), 1234);
    EXPECT_FALSE(e.receivedAt.empty());
}

// An empty token and an unknown one both get 401 on the desktop path. The install path then takes
// the same body with no token, and only that event is stored, so refused requests leave no record.
TEST_F(AnalyticsTest, DesktopEventNeedsAKnownTokenWhileInstallEventsNeedNone) {
    for (const std::string& token : {std::string(), std::string("wrong")}) {
        httplib::Result r = post("/api/analytics/desktop-event", kEvent, token);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 401);
    }
    httplib::Result r = post("/api/analytics/install-event", kEvent, "");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;

    auto events = server.events();
    ASSERT_TRUE(events.ok());
    ASSERT_EQ(events->size(), 1u);
    EXPECT_EQ(events->front().kind, "install");
    EXPECT_EQ(events->front().body, kEvent);
}

TEST_F(AnalyticsTest, MalformedEventsAreRefusedWithAReasonAndNotRecorded) {
    struct Case {
        const char* body;
        const char* type;
        int status;
        const char* reason;
    };
    // Each case goes to both paths with a valid token, expecting the same status and exact reason
    // text. The 415 case carries the valid kEvent body, so the content type alone is refused.
    const Case cases[] = {
        {kEvent.c_str(), "text/plain", 415, "Send the event as application/json"},
        {"{not json", "application/json", 400, "The event must be a JSON object"},
        {"[1,2]", "application/json", 400, "The event must be a JSON object"},
        {R"({"installId":"a","appVersion":"0.4.30","os":"x"})", "application/json", 400,
         "The event needs a text eventType"},
        {R"({"installId":1,"appVersion":"0.4.30","os":"x","eventType":"e"})", "application/json",
         400, "The event needs a text installId"},
        {R"({"installId":"a","appVersion":"0.4.30","os":"x","eventType":"e","metadata":3})",
         "application/json", 400, "The event's metadata must be an object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        for (const char* path : {"/api/analytics/desktop-event", "/api/analytics/install-event"}) {
            httplib::Result r = post(path, c.body, server.token(), c.type);
            ASSERT_TRUE(r);
            EXPECT_EQ(r->status, c.status);
            EXPECT_EQ(r->body, c.reason);
        }
    }
    EXPECT_TRUE(server.events()->empty());
}

TEST_F(AnalyticsTest, InstallEventImageIsARealGifAndItsQueryIsKeptInOrder) {
    const std::string query =
        "installId=4f1c&appVersion=0.4.30&os=X11%3B+Linux+x86_64&eventType=heartbeat&t="
        "1700000000000";
    auto anonymous = clientFor(server, "");
    // The query keeps its %3B and + as written; the stored raw query must equal it, while params
    // hold decoded values, e.g. os becomes X11; Linux x86_64.
    anonymous->set_url_encode(false);  // send the query exactly as a browser's image load would
    httplib::Result r = anonymous->Get("/api/analytics/install-event.gif?" + query);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Content-Type"), "image/gif");
    // The body is decoded into an image and must measure 1 by 1, so a matching Content-Type alone
    // is not enough.
    const QImage pixel = decode(r->body);
    EXPECT_EQ(pixel.size(), QSize(1, 1));

    auto events = server.events("install-gif");
    ASSERT_TRUE(events.ok());
    ASSERT_EQ(events->size(), 1u);
    EXPECT_EQ(events->front().query, query);
    EXPECT_THAT(keysOf(events->front().params),
                ElementsAre("installId", "appVersion", "os", "eventType", "t"));
    EXPECT_EQ(events->front().params["os"].asString(), "X11; Linux x86_64");
}

// Without eventType the image path answers 400 with text, not a GIF, and stores nothing.
TEST_F(AnalyticsTest, InstallEventImageWithoutAnEventTypeIsNotAnImage) {
    httplib::Result r =
        clientFor(server, "")->Get("/api/analytics/install-event.gif?installId=a&t=1");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400);
    EXPECT_EQ(r->body, "The event needs eventType");
    EXPECT_TRUE(server.events()->empty());
}

// Three kinds from three endpoints must come back in the order sent; filtering by desktop yields
// one, and clearEvents empties every kind.
TEST_F(AnalyticsTest, EventsKeepTheirArrivalOrderAcrossKindsAndCanBeFilteredAndCleared) {
    auto anonymous = clientFor(server, "");
    ASSERT_EQ(post("/api/analytics/install-event", kEvent, "")->status, 200);
    ASSERT_EQ(anonymous->Get("/api/analytics/install-event.gif?installId=a&eventType=b")->status,
              200);
    ASSERT_EQ(post("/api/analytics/desktop-event", kEvent, server.token())->status, 200);

    auto all = server.events();
    ASSERT_TRUE(all.ok());
    std::vector<std::string> kinds;
    for (const CloudEvent& e : *all) kinds.push_back(e.kind);
    EXPECT_THAT(kinds, ElementsAre("install", "install-gif", "desktop"));
    EXPECT_EQ(server.events("desktop")->size(), 1u);

    ASSERT_TRUE(server.clearEvents().ok());
    EXPECT_TRUE(server.events()->empty());
}

// The 404 for an unset known channel names that channel, while an unknown channel such as macos
// gets a different text. The ts parameter differs between requests and does not affect the lookup.
TEST_F(AnalyticsTest, ReleaseIsNotFoundUntilSetThenServedExactlyAsSetPerChannel) {
    auto anonymous = clientFor(server, "");
    httplib::Result r = anonymous->Get("/api/releases/windows/latest?ts=1700000000000");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404);
    EXPECT_EQ(r->body, "No release is published for windows");

    const json::Value windows = json::Value::object({
        {"version", "0.4.31"},
        {"downloadUrl", server.baseUrl() + "/downloads/Kestrelbay_0.4.31_x64-setup.exe"},
        {"sha256", nullptr},
        {"notes", json::Value::Array{"Faster uploads", "Fixes"}},
    });
    ASSERT_TRUE(server.setRelease("windows", windows).ok());
    // A release without a version is served too: clients must cope with it.
    ASSERT_TRUE(server.setRelease("linux", json::Value::object({{"notes", "odd"}})).ok());

    r = anonymous->Get("/api/releases/windows/latest?ts=1700000000001");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
    // The served body must equal json::write of what was set, including the null sha256 and the
    // array of notes.
    EXPECT_EQ(r->body, json::write(windows));
    EXPECT_EQ(anonymous->Get("/api/releases/linux/latest")->body, R"({"notes":"odd"})");

    // Clearing one channel leaves the other published.
    ASSERT_TRUE(server.clearRelease("windows").ok());
    EXPECT_EQ(anonymous->Get("/api/releases/windows/latest")->status, 404);
    EXPECT_EQ(anonymous->Get("/api/releases/linux/latest")->status, 200);
    r = anonymous->Get("/api/releases/macos/latest");
    EXPECT_EQ(r->status, 404);
    EXPECT_EQ(r->body, "Unknown release channel");
}

TEST_F(AnalyticsTest, ReleasesMustBeJsonObjectsOnAKnownChannel) {
    auto set = [&](const std::string& channel, const std::string& body) {
        return server.call("PUT", "/admin/releases/" + channel, body)->status;
    };
    // Bad JSON and a non-object both give 400, an unknown channel 404, and an empty object is
    // accepted with 204.
    EXPECT_EQ(set("windows", "not json"), 400);
    EXPECT_EQ(set("windows", "[]"), 400);
    EXPECT_EQ(set("beos", "{}"), 404);
    EXPECT_EQ(set("linux", "{}"), 204);
}

TEST_F(AnalyticsTest, DownloadsServeTheFilesTestsPutThere) {
    std::string installer(1048576, '\0');
    // Byte i is i*7 truncated to char, so every byte value occurs, zeros included: byte 37 is 259,
    // stored as 3.
    for (std::size_t i = 0; i < installer.size(); ++i) installer[i] = static_cast<char>(i * 7);
    auto url = server.putDownload("Kestrelbay_0.4.31_x86_64.AppImage", installer);
    ASSERT_TRUE(url.ok()) << url.error();
    EXPECT_EQ(*url, server.baseUrl() + "/downloads/Kestrelbay_0.4.31_x86_64.AppImage");

    // A file copied straight into the data folder is served as well.
    std::ofstream(server.dataDir() / "downloads" / "setup.exe", std::ios::binary) << "MZ-setup";

    auto anonymous = clientFor(server, "");
    httplib::Result r = anonymous->Get("/downloads/Kestrelbay_0.4.31_x86_64.AppImage");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/octet-stream");
    EXPECT_EQ(r->body.size(), installer.size());
    // A failing EXPECT_EQ would print both megabyte strings; EXPECT_TRUE on == reports only the
    // expression.
    EXPECT_TRUE(r->body == installer);
    EXPECT_EQ(anonymous->Get("/downloads/setup.exe")->body, "MZ-setup");

    // Covers a missing name, an encoded separator that climbs out of the downloads folder, a dot
    // name, and an empty name; all must give 404.
    for (const char* missing : {"/downloads/other.exe", "/downloads/..%2Fcloud.sqlite3",
                                "/downloads/.hidden", "/downloads/"}) {
        SCOPED_TRACE(missing);
        EXPECT_EQ(anonymous->Get(missing)->status, 404);
    }
    // Uploads with such names are refused: a dot name with exactly 400, the encoded climb with any
    // status from 400 up, and no file x may appear in the data folder.
    EXPECT_EQ(server.call("PUT", "/admin/downloads/.hidden", "x")->status, 400);
    EXPECT_GE(server.call("PUT", "/admin/downloads/..%2Fx", "x")->status, 400);
    EXPECT_FALSE(std::filesystem::exists(server.dataDir() / "x"));
}

}  // namespace
}  // namespace kb::test
