// The desktop client speaks Qt's HTTP stack: its multipart form, its headers and its
// handling of dropped connections must work against the server as they are.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include "service_client.h"

namespace kb::test {
namespace {

// What a finished reply left: its network error, its HTTP status (0 when the attribute is missing,
// as after a drop) and its body.
struct Reply {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
};

// Runs the tests through QNetworkAccessManager, which needs a QCoreApplication and an event loop.
class QtClientTest : public CloudDevServerTest {
  protected:
    // QCoreApplication keeps references to argc and argv, so they are static; the instance check
    // makes one application for the whole process, and it is never deleted.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "qt_client_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
    // Joins the server's base URL with the path and adds the run token as a Bearer header.
    QNetworkRequest request(const QString& path) {
        QNetworkRequest r(QUrl(QString::fromStdString(server.baseUrl()) + path));
        r.setRawHeader("Authorization", "Bearer " + QByteArray::fromStdString(server.token()));
        return r;
    }
    // Waits for the reply here; a test may, a view never does.
    Reply finish(QNetworkReply* reply) {
        // The loop quits on finished or after 20 seconds; the isFinished check skips the loop when
        // the reply finished before the connection was made, since finished would then never
        // arrive.
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        if (!reply->isFinished()) loop.exec();
        // toInt() on a missing status attribute gives 0.
        Reply r{reply->error(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                reply->readAll()};
        // The manager owns the reply; deleteLater frees it once an event loop runs again.
        reply->deleteLater();
        return r;
    }
    // One manager per test, destroyed with the fixture.
    QNetworkAccessManager network;
};

// Sends a title part and a PNG part built by QHttpMultiPart, expecting 201, the title and file
// name echoed back, and a stored file size equal to the PNG's.
TEST_F(QtClientTest, QtMultipartUploadIsStoredAndAnswered) {
    const std::string png = testPng(200, 100);
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart title;
    title.setHeader(QNetworkRequest::ContentDispositionHeader, R"(form-data; name="title")");
    title.setBody("Kestrelbay capture");
    QHttpPart file;
    file.setHeader(QNetworkRequest::ContentTypeHeader, "image/png");
    file.setHeader(QNetworkRequest::ContentDispositionHeader,
                   R"(form-data; name="screenshot"; filename="screenshot-3.png")");
    file.setBody(QByteArray::fromStdString(png));
    form->append(title);
    form->append(file);
    QNetworkReply* reply = network.post(request("/api/screenshots/upload-and-share"), form);
    // Parenting the form to the reply keeps it alive while Qt sends it and frees it with the
    // reply.
    form->setParent(reply);

    const Reply r = finish(reply);
    ASSERT_EQ(r.error, QNetworkReply::NoError) << r.body.toStdString();
    EXPECT_EQ(r.status, 201);
    const json::Value shot = parseJson(r.body.toStdString())["screenshot"];
    EXPECT_EQ(shot["title"].asString(), "Kestrelbay capture");
    EXPECT_EQ(shot["filename"].asString(), "screenshot-3.png");
    auto uploads = server.uploads();
    ASSERT_TRUE(uploads.ok());
    ASSERT_EQ(uploads->size(), 1u);
    EXPECT_EQ(uploads->front().fileSize, static_cast<std::int64_t>(png.size()));
}

// Even on a 403, the status and the fault's plain text reach Qt's reply.
TEST_F(QtClientTest, QtSeesTheServiceTextOnAFailureStatus) {
    ASSERT_TRUE(server.setFault("delete", {.status = 403, .body = "Token expired"}).ok());
    const Reply r = finish(network.deleteResource(request("/api/screenshots/desktop-history/x")));
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(r.body, "Token expired");
}

// A dropped history request gives Qt an error and no HTTP status.
TEST_F(QtClientTest, QtReportsADroppedConnectionAsAnError) {
    ASSERT_TRUE(server.setFault("history", {.drop = true}).ok());
    const Reply r = finish(network.get(request("/api/screenshots/desktop-history?limit=20")));
    EXPECT_NE(r.error, QNetworkReply::NoError);
    EXPECT_EQ(r.status, 0);
}

// A JSON desktop event posted by Qt is answered 200 and recorded once among the desktop events.
TEST_F(QtClientTest, QtJsonEventIsAccepted) {
    QNetworkRequest r = request("/api/analytics/desktop-event");
    r.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    const Reply reply = finish(network.post(
        r, R"({"installId":"i","appVersion":"0.4.30","os":"Linux","eventType":"app_started"})"));
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    EXPECT_EQ(server.events("desktop")->size(), 1u);
}

}  // namespace
}  // namespace kb::test
