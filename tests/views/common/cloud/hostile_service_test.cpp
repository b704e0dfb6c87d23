// The main view's requests against a service that answers as a broken or hostile one
// would: each case ends with a clear outcome, memory stays bounded and the face keeps
// answering.
#include <gtest/gtest.h>
#include <zlib.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "../view_fakes.h"
#include "hostile_server.h"
#include "views/common/cloud/cloud_client.h"
#include "views/common/cloud/service_analytics.h"
#include "views/common/cloud/update_check.h"
#include "views/common/local_state.h"
#include "views/common/local_store.h"
#include "views/common/store_keys.h"
#include "views/common/view_session.h"
#include "views/main/main_face.h"

namespace kb::views {
namespace {

using test::HostileServer;

// Set as the saved secret and the working token, so any request carrying it can be recognised.
constexpr const char* kToken = "hostile-test-token";
constexpr const char* kHistoryPath = "/api/screenshots/desktop-history";
constexpr const char* kUploadPath = "/api/screenshots/upload-and-share";
// Growth of resident memory that any case stays under; a reply read whole goes past it.
constexpr std::uint64_t kMemoryBound = 200u << 20;

// Encodes a solid-colour image as PNG bytes in memory for upload forms.
QByteArray pngOf(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Appends one PNG chunk: a four-byte big-endian length, the four-character type and the data, then
// a big-endian CRC-32 computed over the type and the data.
void appendChunk(std::string& png, const char* type, const std::string& data) {
    const std::uint32_t length = std::uint32_t(data.size());
    for (int shift : {24, 16, 8, 0}) png += char((length >> shift) & 0xff);
    const std::string typed = std::string(type, 4) + data;
    png += typed;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()));
    for (int shift : {24, 16, 8, 0}) png += char((crc >> shift) & 0xff);
}

// A black RGB PNG of any size, deflated row by row: a few hundred KB on the wire for
// hundreds of MB of pixels, without ever holding those pixels here.
std::string blackPng(std::uint32_t width, std::uint32_t height) {
    // Holds a single zeroed row of 1 + 3 × width bytes and compresses it once per image row, so a
    // 20000 x 20000 image (about 1.2 GB raw) never exists here in full.
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    for (std::uint32_t v : {width, height})
        for (int shift : {24, 16, 8, 0}) header += char((v >> shift) & 0xff);
    header += std::string("\x08\x02\x00\x00\x00", 5);
    appendChunk(png, "IHDR", header);
    z_stream z{};
    deflateInit(&z, 9);
    const std::string row(1 + std::size_t(width) * 3, '\0');
    std::string compressed;
    char out[65536];
    // The loop runs height + 1 times: the extra pass feeds no input with Z_FINISH so deflate
    // flushes its end.
    for (std::uint32_t y = 0; y <= height; ++y) {
        const bool last = y == height;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
        z.avail_in = last ? 0 : uInt(row.size());
        // Drains output in 64 KiB pieces for as long as a call fills the whole buffer, since one
        // call may leave more output pending.
        do {
            z.next_out = reinterpret_cast<Bytef*>(out);
            z.avail_out = sizeof out;
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(out, sizeof out - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    appendChunk(png, "IDAT", compressed);
    appendChunk(png, "IEND", {});
    return png;
}

// Every entry has a null shareUrl and the same size and date, so only the id and title differ.
std::string historyJson(int entries) {
    std::string body = R"({"history":[)";
    for (int i = 0; i < entries; ++i) {
        if (i) body += ',';
        body += R"({"id":"shot-)" + std::to_string(i) + R"(","title":"Capture )" +
                std::to_string(i) +
                R"(","fileSize":2048,"createdAt":"2026-03-07T09:05:02Z","shareUrl":null})";
    }
    return body + "]}";
}

std::vector<UploadEntry> storedEntries(int count, const std::string& prefix = "shot-") {
    std::vector<UploadEntry> list;
    for (int i = 0; i < count; ++i)
        list.push_back(*uploadEntryOf(json::Value::object({{"id", prefix + std::to_string(i)},
                                                           {"title", "Capture"},
                                                           {"fileSize", 2048},
                                                           {"createdAt", "2026-03-07T09:05:02Z"},
                                                           {"shareUrl", nullptr}})));
    return list;
}

// Watches the event loop while a case runs: the longest pause between ticks and the
// highest resident memory seen.
class LoopWatch {
  public:
    // The baseline is taken at construction, so growth measures only what the case adds.
    LoopWatch() : baseline_(test::residentBytes()) {
        clock_.start();
        timer_.setInterval(20);
        // restart() returns the time since the previous tick, so a tick delayed by a blocked event
        // loop shows up as a long pause; the timer ticks only while the event loop runs.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longestPause_ = std::max(longestPause_, clock_.restart());
            peak_ = std::max(peak_, test::residentBytes());
        });
        timer_.start();
    }
    // Growth is zero if the peak never rises above the baseline.
    std::uint64_t growth() const { return peak_ > baseline_ ? peak_ - baseline_ : 0; }
    qint64 longestPauseMs() const { return longestPause_; }

  private:
    QTimer timer_;
    QElapsedTimer clock_;
    std::uint64_t baseline_;
    std::uint64_t peak_ = 0;
    qint64 longestPause_ = 0;
};

class HostileServiceTest : public ::testing::Test {
  public:
    void SetUp() override {
        ASSERT_TRUE(service.listening());
        ASSERT_TRUE(elsewhere.listening());
        fakes.credentials.secret() = kToken;
        ASSERT_TRUE(store->set(keys::kApiUrl, service.baseUrl()));
        // The session is built with no seams so that the analytics and update checkers below can
        // be made from it first.
        auto made = std::make_unique<ViewSession>(fakes.client("main"), *store);
        cloud::ServiceOptions options;
        options.defaultBaseUrl = service.baseUrl();
        options.releaseChannel = "linux";
        options.os = "TestOS";
        // A fixed clock keeps the timestamps in analytics requests the same on every run.
        options.now = [] { return std::int64_t(1700000000000); };
        ViewSeams seams;
        // The checkers take the session by reference; it stays at the same address when its
        // unique_ptr moves into the face.
        seams.analytics = std::make_unique<cloud::ServiceAnalytics>(*made, options);
        seams.updates = std::make_unique<cloud::ServiceUpdateChecker>(*made, options);
        made->useSeams(std::move(seams));
        made->enableCloud();
        made->state().setWorkingBaseUrl(service.baseUrl());
        made->state().setWorkingToken(kToken);
        face = std::make_unique<MainFace>(std::move(made));
        // Analytics posts get an empty 204 answer so they end at once.
        service.on("/api/analytics", test::answer(204, ""));
        face->resize(1100, 800);
        face->show();
        // The face's load talks to the service too; its requests are over before a case.
        ASSERT_TRUE(waitFor([&] { return session().loaded(); }, 5000));
        QTest::qWait(300);
    }

    ViewSession& session() { return face->session(); }
    cloud::CloudClient& client() { return *session().cloud(); }
    Connection connection() { return {service.baseUrl(), kToken}; }
    std::string status() { return session().state().status(); }
    bool waitFor(const std::function<bool()>& condition, int ms = 30000) {
        return QTest::qWaitFor(condition, ms);
    }
    // Checks the resident-memory growth against kMemoryBound and requires that no event-loop tick
    // was delayed by 1.5 s or more.
    void expectBounded(const LoopWatch& watch) {
        EXPECT_LT(watch.growth(), kMemoryBound) << "resident memory grew by " << watch.growth();
        EXPECT_LT(watch.longestPauseMs(), 1500) << "the face stopped answering";
    }

    HostileServer service;
    HostileServer elsewhere;
    testing::NativeFakes fakes;
    std::unique_ptr<LocalStore> store = LocalStore::inMemory();
    std::unique_ptr<MainFace> face;
};

// Each request the token goes with, redirected to another host: the other host never
// sees the token, and an operation that reports says why it stopped.
TEST_F(HostileServiceTest, aRedirectToAnotherHostNeverCarriesTheToken) {
    // The history path on the service redirects to another host, which would answer with a valid
    // one-entry history.
    const std::string away = elsewhere.baseUrl() + "/collect";
    service.on(kHistoryPath, test::redirectTo(away));
    elsewhere.on("/collect", test::answer(200, historyJson(1), "application/json"));
    struct Case {
        const char* what;
        std::function<void()> run;
        std::string status;
    };
    // Refreshes, thumbnails and desktop events fail silently and leave "Ready"; deletions and
    // uploads report the redirect in the status.
    const Case cases[] = {
        {"history", [&] { QCoro::waitFor(client().refresh(connection())); }, "Ready"},
        {"thumbnail",
         [&] {
             // Loading a stored entry starts a thumbnail request, which the wait below confirms
             // reached the service.
             ASSERT_TRUE(writeHistory(*store, storedEntries(1)));
             client().loadStored();
             ASSERT_TRUE(waitFor([&] { return service.count(kHistoryPath + std::string("/")); }));
             QTest::qWait(300);
         },
         "Ready"},
        {"deletion", [&] { QCoro::waitFor(client().deleteFromServer("shot-7")); },
         "The service redirected the request to another address"},
        {"upload",
         [&] {
             // 307 keeps the method, so the upload would be sent again as a POST to the other
             // host.
             service.on(kUploadPath, test::redirectTo(away, 307));
             cloud::UploadForm form{"Kestrelbay capture", "shot.png", "image/png", pngOf(8, 8)};
             EXPECT_FALSE(QCoro::waitFor(client().upload(std::move(form))));
         },
         "The service redirected the request to another address"},
        {"desktop event",
         [&] {
             service.on("/api/analytics", test::redirectTo(away, 307));
             EXPECT_FALSE(QCoro::waitFor(
                 session().analytics().sendDesktopEvent("heartbeat", connection(), nullptr)));
         },
         "Ready"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session().state().setStatus("Ready");
        c.run();
        EXPECT_EQ(status(), c.status);
        // Every request the other host received, in any case so far, must lack an Authorization
        // header.
        for (const test::HostileRequest& r : elsewhere.requests())
            EXPECT_FALSE(r.hasHeader("Authorization")) << r.target;
    }
    EXPECT_TRUE(client().thumbnails().empty());
    // The one entry loaded in the thumbnail case is still listed, since the redirected refresh did
    // not replace it.
    EXPECT_EQ(client().history().size(), 1u) << "the stored list stays";
}

TEST_F(HostileServiceTest, aRedirectWithinTheServiceIsFollowedWithTheToken) {
    // A redirect on the same host and port is followed, and the moved request still carries the
    // bearer token.
    service.on(kHistoryPath + std::string("?"),
               test::redirectTo(service.baseUrl() + "/moved/history", 301));
    service.on("/moved/history", test::answer(200, historyJson(2), "application/json"));
    QCoro::waitFor(client().refresh(connection()));
    EXPECT_EQ(client().history().size(), 2u);
    ASSERT_EQ(service.count("/moved/history"), 1u);
    for (const test::HostileRequest& r : service.requests()) {
        if (r.target == "/moved/history") {
            EXPECT_EQ(r.header("Authorization"), std::string("Bearer ") + kToken);
        }
    }
}

TEST_F(HostileServiceTest, aLongErrorBodyBecomesOneShortLineAndTheFaceKeepsAnswering) {
    // A 1 MiB body of 'x' with a newline at offset 100.
    std::string body(1 << 20, 'x');
    body.replace(100, 1, "\n");
    service.on(kHistoryPath + std::string("/shot-1"), test::answer(403, body));
    LoopWatch watch;
    QCoro::waitFor(client().deleteFromServer("shot-1"));
    QTest::qWait(200);
    expectBounded(watch);
    const QString shown = QString::fromStdString(status());
    // The status is cut to at most 200 characters, contains no newline and ends with an ellipsis
    // (U+2026) to show it was cut.
    EXPECT_LE(shown.size(), 200);
    EXPECT_FALSE(shown.contains('\n'));
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << "a cut text says so";
    EXPECT_TRUE(shown.startsWith("xxxx"));
}

// An answer that never ends or claims gigabytes ends each operation with a clear outcome.
TEST_F(HostileServiceTest, answersWithoutEndAreCutOffAtTheirLimit) {
    struct Case {
        const char* what;
        std::string path;
        test::HostileScript script;
        std::function<void(HostileServiceTest&)> run;
        std::function<void(HostileServiceTest&)> check;
    };
    // Run steps and checks are paired per case: history cases expect the list to stay empty,
    // upload cases expect a "too large" status, and release cases expect the update check to fail.
    const auto refresh = [](HostileServiceTest& t) {
        QCoro::waitFor(t.client().refresh(t.connection()));
    };
    const auto listUnchanged = [](HostileServiceTest& t) {
        EXPECT_TRUE(t.client().history().empty());
    };
    const auto upload = [](HostileServiceTest& t) {
        cloud::UploadForm form{"Kestrelbay capture", "shot.png", "image/png", pngOf(20, 20)};
        EXPECT_FALSE(QCoro::waitFor(t.client().upload(std::move(form))));
    };
    const auto statusSaysTooLarge = [](HostileServiceTest& t) {
        EXPECT_NE(t.status().find("too large"), std::string::npos) << t.status();
    };
    const auto check = [](HostileServiceTest& t) {
        QCoro::waitFor(
            t.session().updates().check(t.service.baseUrl(), UpdateCheckMode::Announced));
    };
    const auto checkFailed = [](HostileServiceTest& t) {
        EXPECT_EQ(t.status(), "Could not check for updates");
    };
    // 2ull << 30 is 2147483648 bytes, the length the claimed-length scripts announce.
    const std::uint64_t twoGigabytes = 2ull << 30;
    const Case cases[] = {
        {"history claiming 2 GB", kHistoryPath, test::claimedLength(twoGigabytes), refresh,
         listUnchanged},
        {"endless history", kHistoryPath, test::endlessChunks(), refresh, listUnchanged},
        {"upload answer claiming 2 GB", kUploadPath, test::claimedLength(twoGigabytes, 201), upload,
         statusSaysTooLarge},
        {"endless upload answer", kUploadPath, test::endlessChunks(201), upload,
         statusSaysTooLarge},
        {"endless upload error of blanks", kUploadPath, test::endlessChunks(500), upload,
         [](HostileServiceTest& t) { EXPECT_EQ(t.status(), "Upload failed"); }},
        {"release claiming 2 GB", "/api/releases", test::claimedLength(twoGigabytes), check,
         checkFailed},
        {"endless release", "/api/releases", test::endlessChunks(), check, checkFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service.on(c.path, c.script);
        LoopWatch watch;
        QElapsedTimer clock;
        clock.start();
        c.run(*this);
        // Each case must end within 15 s with bounded memory before its outcome is checked.
        EXPECT_LT(clock.elapsed(), 15000) << "the request ended at its limit";
        expectBounded(watch);
        c.check(*this);
    }
}

// A local HTTPS service that answers every request with a redirect to `location`; its
// certificate, made for the test, is trusted for the test's run.
class TlsRedirector {
  public:
    explicit TlsRedirector(std::string location) : location_(std::move(location)) {
        QProcess openssl;
        openssl.start(
            "openssl",
            {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
             "-keyout", folder_.filePath("key.pem"), "-out", folder_.filePath("cert.pem")});
        if (!openssl.waitForFinished(20000) || openssl.exitCode() != 0) return;
        QFile certFile(folder_.filePath("cert.pem")), keyFile(folder_.filePath("key.pem"));
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) return;
        const QSslCertificate certificate(&certFile, QSsl::Pem);
        QSslConfiguration server = QSslConfiguration::defaultConfiguration();
        server.setLocalCertificate(certificate);
        server.setPrivateKey(QSslKey(&keyFile, QSsl::Ec));
        server_.setSslConfiguration(server);
        // The certificate is added as a CA to the process-wide default configuration, so clients
        // in this process trust this server until the destructor restores the saved default.
        QSslConfiguration client = QSslConfiguration::defaultConfiguration();
        client.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(client);
        QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                // Each connection is answered once a request's header end has arrived, with a 302
                // to the plain-http location and then closed.
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n")) return;
                    socket->write(
                        "HTTP/1.1 302 Moved\r\nLocation: " + QByteArray::fromStdString(location_) +
                        "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                    ++answered_;
                });
            }
        });
        server_.listen(QHostAddress::LocalHost);
    }
    ~TlsRedirector() { QSslConfiguration::setDefaultConfiguration(original_); }

    bool listening() const { return server_.isListening(); }
    std::string baseUrl() const {
        return "https://127.0.0.1:" + std::to_string(server_.serverPort());
    }
    int answered() const { return answered_; }

  private:
    // Declared first, so it saves the default configuration before the constructor body replaces
    // it.
    QSslConfiguration original_ = QSslConfiguration::defaultConfiguration();
    QTemporaryDir folder_;
    QSslServer server_;
    std::string location_;
    int answered_ = 0;
};

TEST_F(HostileServiceTest, aRedirectFromHttpsToPlainHttpIsNeverFollowed) {
    elsewhere.on("/", test::answer(200, historyJson(1), "application/json"));
    // Every request to the https service is redirected to plain http on the other local host.
    TlsRedirector secure(elsewhere.baseUrl() + "/history");
    ASSERT_TRUE(secure.listening());
    // Without the token as well: nothing leaves https for plain http.
    for (const std::string& token : {std::string(kToken), std::string()}) {
        SCOPED_TRACE(token);
        session().state().setStatus("Ready");
        QCoro::waitFor(client().refresh({secure.baseUrl(), token}));
        if (!token.empty()) {
            // On the first pass the https service has answered only the refresh, so exactly one
            // redirect has been sent.
            EXPECT_EQ(secure.answered(), 1) << "the https service was asked";
        }
        QCoro::waitFor(session().updates().check(secure.baseUrl(), UpdateCheckMode::Announced));
    }
    // Neither refreshes nor update checks followed the redirect to plain http.
    EXPECT_TRUE(elsewhere.requests().empty());
    EXPECT_TRUE(client().history().empty());
}

// Bytes that keep trickling in never stall the transfer; the time limit still ends it.
TEST_F(HostileServiceTest, anAnswerThatTricklesEndsAtTheTimeLimit) {
    service.on(kHistoryPath + std::string("/shot-1"),
               [](const test::HostileRequest&, test::HostileConnection& connection) {
                   // Claims 100000 bytes, then sends one byte every 50 ms until the send fails, so
                   // data never stops for long.
                   connection.send("HTTP/1.1 500 Slow\r\nContent-Length: 100000\r\n\r\n");
                   while (connection.send("x")) QThread::msleep(50);
               });
    // Bytes keep arriving within the 400 ms stall timeout, so only the 1500 ms overall limit can
    // end the transfer; the message reports that limit as 2 seconds.
    client().http().setStallTimeout(std::chrono::milliseconds(400));
    client().http().setTimeLimit(std::chrono::milliseconds(1500));
    QElapsedTimer clock;
    clock.start();
    QCoro::waitFor(client().deleteFromServer("shot-1"));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(status(), "The service did not finish answering within 2 seconds");
}

TEST_F(HostileServiceTest, aHugeHistoryKeepsTheTwentyEntriesAskedFor) {
    // For both 50 and 100000 entries, at most twenty are kept in memory and in the store, and at
    // most twenty thumbnail requests are sent.
    for (int entries : {50, 100000}) {
        SCOPED_TRACE(entries);
        service.on(kHistoryPath + std::string("?"),
                   test::answer(200, historyJson(entries), "application/json"));
        LoopWatch watch;
        QCoro::waitFor(client().refresh(connection()));
        QTest::qWait(500);
        expectBounded(watch);
        EXPECT_LE(client().history().size(), 20u);
        EXPECT_LE(readHistory(*store).size(), 20u);
        EXPECT_LE(service.count(kHistoryPath + std::string("/")), 20u);
    }
}

TEST_F(HostileServiceTest, thumbnailsAreAskedForAFewAtATimeAndAFailureIsNotRepeatedAtOnce) {
    // Each thumbnail request is held 400 ms and then refused with 500.
    service.on(kHistoryPath + std::string("/"), [](const test::HostileRequest&,
                                                   test::HostileConnection& connection) {
        QThread::msleep(400);
        connection.send("HTTP/1.1 500 No\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    });
    ASSERT_TRUE(writeHistory(*store, storedEntries(12)));
    client().loadStored();
    QTest::qWait(250);
    // After 250 ms at most three of the twelve thumbnail requests have reached the service.
    EXPECT_LE(service.count(kHistoryPath + std::string("/")), 3u);
    ASSERT_TRUE(waitFor([&] { return service.count(kHistoryPath + std::string("/")) == 12; }));
    QTest::qWait(500);

    // Reloading soon after every thumbnail failed must send no new requests, so the count stays at
    // twelve.
    client().loadStored();  // the list changes; every thumbnail failed a moment ago
    QTest::qWait(500);
    EXPECT_EQ(service.count(kHistoryPath + std::string("/")), 12u);
}

TEST_F(HostileServiceTest, hugeOrBombedThumbnailsNeverTakeTheirFullSizeInMemory) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // A 20000 x 20000 image arrives in a few hundred KB but would take well over a gigabyte once
    // decoded.
    const Case cases[] = {
        {"8192 x 8192", blackPng(8192, 8192)},
        {"20000 x 20000 in a few hundred KB", blackPng(20000, 20000)},
        {"3000 x 2000", blackPng(3000, 2000)},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string id = "big-" + std::to_string(n);
        service.on(kHistoryPath + std::string("/") + id, test::answer(200, c.bytes, "image/png"));
        ASSERT_TRUE(writeHistory(*store, storedEntries(1, "big-" + std::to_string(n++))));
        LoopWatch watch;
        client().loadStored();
        ASSERT_TRUE(waitFor([&] { return service.count(kHistoryPath + std::string("/") + id); }));
        QTest::qWait(1500);
        expectBounded(watch);
        // A thumbnail may be missing, but one that exists must be at most 300 pixels on each side.
        if (const QImage* thumbnail = client().thumbnail(id)) {
            EXPECT_LE(thumbnail->width(), 300);
            EXPECT_LE(thumbnail->height(), 300);
        }
    }
}

TEST_F(HostileServiceTest, anUploadWhoseConnectionDropsIsSentOnce) {
    // The service reads the whole upload and then drops the connection without answering.
    service.on(kUploadPath, test::dropAfterReading());
    cloud::UploadForm form{"Kestrelbay capture", "shot.png", "image/png", pngOf(40, 40)};
    EXPECT_FALSE(QCoro::waitFor(client().upload(std::move(form))));
    // The wait gives any repeat time to arrive; the upload must reach the service exactly once.
    QTest::qWait(500);
    EXPECT_EQ(service.count(kUploadPath), 1u);
    EXPECT_FALSE(status().empty());
    EXPECT_TRUE(client().history().empty());
}

}  // namespace
}  // namespace kb::views
