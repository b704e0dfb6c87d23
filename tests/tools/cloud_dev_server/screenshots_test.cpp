// Upload, share links, history, thumbnails and deletion against the running server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "service_client.h"

namespace kb::test {
namespace {

using ::testing::ElementsAre;

// Reads a whole file as binary; a file that cannot be opened gives an empty string.
std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every test gets a client holding the run token, made after the base SetUp.
class ScreenshotsTest : public CloudDevServerTest {
  protected:
    void SetUp() override {
        CloudDevServerTest::SetUp();
        client = clientFor(server, server.token());
    }
    // Uploads and answers the new id.
    std::string uploadOne(const std::string& title, int width = 64, int height = 48) {
        // EXPECT rather than ASSERT, since ASSERT can only be used in functions returning void; a
        // failed upload answers an empty id.
        httplib::Result r = upload(*client, title, testPng(width, height));
        EXPECT_TRUE(r && r->status == 201) << (r ? r->body : httplib::to_string(r.error()));
        return r ? parseJson(r->body)["screenshot"]["id"].asString() : std::string();
    }
    // Client with the run token, made anew for each test.
    std::unique_ptr<httplib::Client> client;
};

// The answer is the screenshot record and its share link, in that key order, with createdAt in UTC
// to the millisecond; the share link works without a token and serves the exact bytes, and the
// server's own record matches.
TEST_F(ScreenshotsTest, UploadStoresTheFileAndAnswersTheScreenshotWithItsShareLink) {
    const std::string png = testPng(800, 600);
    httplib::Result r = upload(*client, "Kestrelbay capture", png, "screenshot-7.png");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 201) << r->body;
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");

    const json::Value answer = parseJson(r->body);
    EXPECT_THAT(keysOf(answer), ElementsAre("screenshot", "shareLink"));
    const json::Value& shot = answer["screenshot"];
    EXPECT_THAT(keysOf(shot), ElementsAre("id", "title", "filename", "fileSize", "createdAt"));
    EXPECT_FALSE(shot["id"].asString().empty());
    EXPECT_EQ(shot["title"].asString(), "Kestrelbay capture");
    EXPECT_EQ(shot["filename"].asString(), "screenshot-7.png");
    EXPECT_EQ(shot["fileSize"].asNumber(), static_cast<double>(png.size()));
    EXPECT_TRUE(std::regex_match(shot["createdAt"].asString(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")))
        << shot["createdAt"].asString();
    const std::string url = answer["shareLink"]["url"].asString();
    EXPECT_EQ(url, server.baseUrl() + "/s/" + shot["id"].asString());

    // The share link needs no token and gives back exactly the uploaded bytes.
    auto anonymous = clientFor(server, "");
    // The URL's base is stripped, since the client already points at the server and takes only the
    // path.
    httplib::Result shared = anonymous->Get(url.substr(server.baseUrl().size()));
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->status, 200);
    EXPECT_EQ(shared->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(shared->body, png);

    auto uploads = server.uploads();
    ASSERT_TRUE(uploads.ok()) << uploads.error();
    ASSERT_EQ(uploads->size(), 1u);
    EXPECT_EQ(uploads->front().id, shot["id"].asString());
    EXPECT_EQ(uploads->front().contentType, "image/png");
    EXPECT_EQ(fileBytes(uploads->front().path), png);
}

// An empty title is kept as empty, and a file name with parent-directory parts is cut to its last
// component.
TEST_F(ScreenshotsTest, UploadKeepsAnEmptyTitleAndOnlyTheBaseOfTheFileName) {
    httplib::Result r = upload(*client, "", testPng(10, 10), "../../etc/shot.png");
    ASSERT_TRUE(r && r->status == 201);
    const json::Value shot = parseJson(r->body)["screenshot"];
    EXPECT_EQ(shot["title"].asString(), "");
    EXPECT_EQ(shot["filename"].asString(), "shot.png");
}

// A JPEG upload is served back from the share path with image/jpeg and its exact bytes.
TEST_F(ScreenshotsTest, UploadTakesJpegAndServesItAsJpeg) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const std::string jpeg = encodeImage(image, "JPEG");
    httplib::Result r = upload(*client, "photo", jpeg, "photo.jpg");
    ASSERT_TRUE(r && r->status == 201) << (r ? r->body : "");
    const std::string id = parseJson(r->body)["screenshot"]["id"].asString();
    httplib::Result shared = client->Get("/s/" + id);
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->get_header_value("Content-Type"), "image/jpeg");
    EXPECT_EQ(shared->body, jpeg);
}

using Call = std::function<httplib::Result(httplib::Client&, const std::string& id)>;
// Shaped to fit Call, so that tests can loop over the per-id routes.
httplib::Result thumbnailOf(httplib::Client& c, const std::string& id) {
    return c.Get("/api/screenshots/desktop-history/" + id + "/thumbnail");
}
httplib::Result deleteOf(httplib::Client& c, const std::string& id) {
    return c.Delete("/api/screenshots/desktop-history/" + id);
}

// One refused upload: the token the client sends (empty for none), how to send, and the expected
// status and text.
struct Refusal {
    const char* name;
    std::string token;
    std::function<httplib::Result(httplib::Client&)> send;
    int status;
    const char* body;
};

// Each refusal answers plain text with its own reason, and none of them stores an upload: missing
// and unknown tokens give 401, a malformed form gives 400, and data that is not a readable image
// gives 415.
TEST_F(ScreenshotsTest, RefusedUploadsAnswerAPlainTextReasonAndStoreNothing) {
    const std::string png = testPng(8, 8);
    const std::vector<Refusal> cases = {
        {"no token", "", [&](httplib::Client& c) { return upload(c, "t", png); }, 401,
         "Missing API token"},
        {"unknown token", "wrong", [&](httplib::Client& c) { return upload(c, "t", png); }, 401,
         "Invalid or expired API token"},
        {"not multipart", server.token(),
         [&](httplib::Client& c) {
             return c.Post("/api/screenshots/upload-and-share", png, "image/png");
         },
         400, "Send the screenshot as multipart/form-data"},
        {"no file part", server.token(),
         [&](httplib::Client& c) {
             // Only a title field is sent, so the form has no screenshot part.
             return c.Post("/api/screenshots/upload-and-share",
                           httplib::MultipartFormDataItems{{"title", "t", "", ""}});
         },
         400, "The screenshot file is missing"},
        {"empty file", server.token(), [&](httplib::Client& c) { return upload(c, "t", ""); }, 400,
         "The screenshot file is empty"},
        {"not an image", server.token(),
         [&](httplib::Client& c) { return upload(c, "t", "hello, not a picture"); }, 415,
         "The screenshot must be a PNG, JPEG, GIF, WebP or BMP image"},
        {"broken png", server.token(),
         [&](httplib::Client& c) { return upload(c, "t", png.substr(0, png.size() / 2)); }, 415,
         "The screenshot image could not be read"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        auto sender = clientFor(server, c.token);
        httplib::Result r = c.send(*sender);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
        EXPECT_EQ(r->body, c.body);
        EXPECT_EQ(r->get_header_value("Content-Type"), "text/plain; charset=utf-8");
    }
    auto uploads = server.uploads();
    ASSERT_TRUE(uploads.ok());
    EXPECT_TRUE(uploads->empty());
}

// History lists the newest first and stops at the limit; each entry has its share URL but no file
// name. Without a limit all three come back, with the first upload last.
TEST_F(ScreenshotsTest, HistoryListsTheNewestFirstUpToTheLimit) {
    const std::string first = uploadOne("first");
    const std::string second = uploadOne("second");
    const std::string third = uploadOne("third");

    httplib::Result r = client->Get("/api/screenshots/desktop-history?limit=2");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    const json::Value history = parseJson(r->body)["history"];
    ASSERT_EQ(history.asArray().size(), 2u);
    EXPECT_EQ(history.asArray()[0]["id"].asString(), third);
    EXPECT_EQ(history.asArray()[1]["id"].asString(), second);
    const json::Value& item = history.asArray()[0];
    EXPECT_THAT(keysOf(item), ElementsAre("id", "title", "fileSize", "createdAt", "shareUrl"));
    EXPECT_EQ(item["title"].asString(), "third");
    EXPECT_EQ(item["shareUrl"].asString(), server.baseUrl() + "/s/" + third);

    r = client->Get("/api/screenshots/desktop-history");
    ASSERT_TRUE(r);
    EXPECT_EQ(parseJson(r->body)["history"].asArray().size(), 3u);
    EXPECT_EQ(parseJson(r->body)["history"].asArray()[2]["id"].asString(), first);
}

// With 21 uploads and no limit, 20 entries come back: 'shot 20' first and 'shot 1' last, so 'shot
// 0' is left out.
TEST_F(ScreenshotsTest, HistoryDefaultsToTwentyEntries) {
    for (int i = 0; i < 21; ++i) uploadOne("shot " + std::to_string(i), 4, 4);
    httplib::Result r = client->Get("/api/screenshots/desktop-history");
    ASSERT_TRUE(r);
    const json::Value::Array history = parseJson(r->body)["history"].asArray();
    ASSERT_EQ(history.size(), 20u);
    EXPECT_EQ(history.front()["title"].asString(), "shot 20");
    EXPECT_EQ(history.back()["title"].asString(), "shot 1");
}

// 0 and 101 fall outside 1 to 100; a negative, a non-number, a fraction and an empty value are all
// refused with the same text.
TEST_F(ScreenshotsTest, HistoryRefusesALimitThatIsNotAWholeNumberInRange) {
    for (const char* limit : {"0", "101", "-3", "abc", "2.5", ""}) {
        SCOPED_TRACE(limit);
        httplib::Result r =
            client->Get(std::string("/api/screenshots/desktop-history?limit=") + limit);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 400);
        EXPECT_EQ(r->body, "limit must be a whole number from 1 to 100");
    }
}

// History, thumbnail and delete all refuse a missing or unknown token with a non-empty reason, and
// the refused deletes leave the upload stored.
TEST_F(ScreenshotsTest, HistoryThumbnailAndDeleteNeedAToken) {
    const std::string id = uploadOne("secret");
    for (const std::string& token : {std::string(), std::string("wrong")}) {
        auto other = clientFor(server, token);
        for (const Call& call : {Call([](httplib::Client&c, const std::string&) {
                                     return c.Get("/api/screenshots/desktop-history?limit=20");
                                 }),
                                 Call(thumbnailOf), Call(deleteOf)}) {
            httplib::Result r = call(*other, id);
            ASSERT_TRUE(r);
            EXPECT_EQ(r->status, 401);
            EXPECT_FALSE(r->body.empty());
        }
    }
    EXPECT_EQ(server.uploads()->size(), 1u);
}

// The expected sizes fit each image inside 320 by 240 while keeping its shape: 3840x2160 scales by
// 320/3840 to 320x180, 2000x100 by 320/2000 to 320x16, and 100x1000 by 240/1000 to 24x240, while
// 50x20 and 1x1 already fit and keep their size.
TEST_F(ScreenshotsTest, ThumbnailIsTheStoredImageScaledToFitWithoutEnlarging) {
    struct Case {
        int width, height, thumbWidth, thumbHeight;
    };
    for (const Case& c :
         {Case{800, 600, 320, 240}, Case{3840, 2160, 320, 180}, Case{2000, 100, 320, 16},
          Case{100, 1000, 24, 240}, Case{50, 20, 50, 20}, Case{1, 1, 1, 1}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::string id = uploadOne("t", c.width, c.height);
        httplib::Result r = client->Get("/api/screenshots/desktop-history/" + id + "/thumbnail");
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200);
        EXPECT_EQ(r->get_header_value("Content-Type"), "image/png");
        const QImage thumb = decode(r->body);
        EXPECT_EQ(thumb.size(), QSize(c.thumbWidth, c.thumbHeight));
    }
    // Unscaled, the thumbnail keeps the pixels.
    const std::string id = uploadOne("small", 30, 20);
    const QImage thumb =
        decode(client->Get("/api/screenshots/desktop-history/" + id + "/thumbnail")->body);
    // The test expects testPng to draw red at the top-left pixel and green at the bottom-right
    // one.
    EXPECT_EQ(thumb.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(thumb.pixelColor(29, 19), QColor(Qt::green));
}

// An unknown id gets the same 404 text from the public share path without a token, and from
// thumbnail and delete with one.
TEST_F(ScreenshotsTest, UnknownIdsAnswerNotFound) {
    auto anonymous = clientFor(server, "");
    httplib::Result shared = anonymous->Get("/s/0123456789abcdef");
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->status, 404);
    EXPECT_EQ(shared->body, "Screenshot not found");
    for (const Call& call : {Call(thumbnailOf), Call(deleteOf)}) {
        httplib::Result r = call(*client, "nope");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 404);
        EXPECT_EQ(r->body, "Screenshot not found");
    }
}

// Deleting one upload removes it from history, its share link and thumbnail, and its file on disk,
// while the other upload stays; a second delete finds nothing.
TEST_F(ScreenshotsTest, DeleteRemovesTheUploadWithItsFilesLinkAndThumbnail) {
    const std::string kept = uploadOne("kept");
    const std::string gone = uploadOne("gone");
    // The test takes the last entry of uploads() to be the file of 'gone', the newer upload.
    const std::filesystem::path file = server.uploads()->back().path;
    ASSERT_TRUE(std::filesystem::exists(file));

    httplib::Result r = client->Delete("/api/screenshots/desktop-history/" + gone);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);

    const json::Value history =
        parseJson(client->Get("/api/screenshots/desktop-history")->body)["history"];
    ASSERT_EQ(history.asArray().size(), 1u);
    EXPECT_EQ(history.asArray()[0]["id"].asString(), kept);
    EXPECT_EQ(client->Get("/s/" + gone)->status, 404);
    EXPECT_EQ(client->Get("/api/screenshots/desktop-history/" + gone + "/thumbnail")->status, 404);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(client->Delete("/api/screenshots/desktop-history/" + gone)->status, 404);
}

// Uploads, stored tokens and releases are kept in the data folder across a stop and start, while a
// fault set before the stop is gone after it.
TEST_F(ScreenshotsTest, UploadsTokensAndReleasesSurviveARestart) {
    const std::string png = testPng(120, 90);
    httplib::Result r = upload(*client, "before restart", png);
    ASSERT_TRUE(r && r->status == 201);
    const std::string id = parseJson(r->body)["screenshot"]["id"].asString();
    ASSERT_TRUE(server.addToken("stored-token").ok());
    // The release is set as a JSON object and served back unchanged after the restart.
    ASSERT_TRUE(server.setRelease("linux", json::Value::object({{"version", "0.5.0"}})).ok());
    ASSERT_TRUE(server.setFault("history", {.status = 500}).ok());

    ASSERT_EQ(server.stop(), 0);
    ASSERT_TRUE(server.start().ok());

    auto stored = clientFor(server, "stored-token");
    r = stored->Get("/api/screenshots/desktop-history");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << "faults last for one run only: " << r->body;
    const json::Value history = parseJson(r->body)["history"];
    ASSERT_EQ(history.asArray().size(), 1u);
    EXPECT_EQ(history.asArray()[0]["id"].asString(), id);
    EXPECT_EQ(history.asArray()[0]["title"].asString(), "before restart");
    EXPECT_EQ(stored->Get("/s/" + id)->body, png);
    EXPECT_EQ(stored->Get("/api/screenshots/desktop-history/" + id + "/thumbnail")->status, 200);
    EXPECT_EQ(stored->Get("/api/releases/linux/latest")->body, R"({"version":"0.5.0"})");
}

}  // namespace
}  // namespace kb::test
