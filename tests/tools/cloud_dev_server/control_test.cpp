// Test control (faults, tokens, the request log) and the server process itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "service_client.h"

namespace kb::test {
namespace {

using Clock = std::chrono::steady_clock;

// Shares the running server from CloudDevServerTest and adds a history helper, so each test can
// hit one token-guarded service route with whatever token it needs and compare statuses.
class ControlTest : public CloudDevServerTest {
  protected:
    // A new client per call carries exactly the given token; an empty string makes an anonymous
    // request, and an unknown one is expected to get 401.
    httplib::Result history(const std::string& token) {
        return clientFor(server, token)->Get("/api/screenshots/desktop-history?limit=20");
    }
};

// A fault on the upload route replaces the handler's answer with its own status and body; with no
// contentType given, the body goes out as plain UTF-8 text.
TEST_F(ControlTest, FaultAnswersItsStatusAndBodyInsteadOfTheRoute) {
    ASSERT_TRUE(server.setFault("upload", {.status = 507, .body = "Storage quota exceeded"}).ok());
    auto client = clientFor(server, server.token());
    httplib::Result r = upload(*client, "t", testPng(4, 4));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 507);
    EXPECT_EQ(r->body, "Storage quota exceeded");
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/plain; charset=utf-8");
    // Nothing is stored, which shows the upload handler never ran while the fault answered.
    EXPECT_TRUE(server.uploads()->empty());

    // Other routes are untouched.
    EXPECT_EQ(history(server.token())->status, 200);
}

// The fault body is sent verbatim, so a client can be shown a success that never happened: the
// JSON names an id that was never stored, and an empty body stays empty rather than being replaced
// by some default text.
TEST_F(ControlTest, FaultCanAnswerAnyBodyEvenAnEmptyOne) {
    const std::string fake =
        R"({"screenshot":{"id":"same","title":"","filename":"a.png","fileSize":3,"createdAt":"2024-01-01T00:00:00Z"}})";
    ASSERT_TRUE(
        server.setFault("upload", {.status = 200, .body = fake, .contentType = "application/json"})
            .ok());
    // Both faults are set before any request, and each applies only to its own route.
    ASSERT_TRUE(server.setFault("delete", {.status = 500, .body = ""}).ok());
    auto client = clientFor(server, server.token());
    httplib::Result r = upload(*client, "t", testPng(4, 4));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, fake);
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");

    // Without the fault this unknown id would be answered 404, as UnknownIdsAnswerNotFound
    // expects; here the delete fault's 500 comes first.
    r = client->Delete("/api/screenshots/desktop-history/whatever");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 500);
    EXPECT_EQ(r->body, "");
}

// With times = 2 the fault answers two requests and then the route is reached again; a fault with
// no times keeps answering until it is cleared.
TEST_F(ControlTest, FaultTimesRunOutAndClearingRestoresTheRoute) {
    ASSERT_TRUE(server.setFault("history", {.status = 503, .body = "busy", .times = 2}).ok());
    ASSERT_TRUE(server.setFault("release", {.status = 500, .body = "down"}).ok());
    EXPECT_EQ(history(server.token())->status, 503);
    EXPECT_EQ(history(server.token())->status, 503);
    EXPECT_EQ(history(server.token())->status, 200);

    // The release route needs no token, so an anonymous client is enough to reach it.
    auto anonymous = clientFor(server, "");
    // Three calls in a row all get 500, showing that a fault with no times is not used up.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(anonymous->Get("/api/releases/linux/latest")->status, 500);
    ASSERT_TRUE(server.clearFault("release").ok());
    // Once the fault is cleared the real route answers, and 404 here means no linux release was
    // set in this run.
    EXPECT_EQ(anonymous->Get("/api/releases/linux/latest")->status, 404);

    ASSERT_TRUE(server.setFault("share", {.status = 410}).ok());
    ASSERT_TRUE(server.setFault("history", {.status = 410}).ok());
    // clearFaults drops every fault at once; the admin listing then shows an empty faults array.
    ASSERT_TRUE(server.clearFaults().ok());
    EXPECT_EQ(history(server.token())->status, 200);
    EXPECT_EQ(server.call("GET", "/admin/faults")->body, R"({"faults":[]})");
}

// A fault with only delayMs holds the request and then lets the route answer normally; the steady
// clock measures the wait, so a wall-clock change cannot skew it.
TEST_F(ControlTest, FaultDelayHoldsTheAnswerThenAnswersNormally) {
    ASSERT_TRUE(server.setFault("history", {.delayMs = 700}).ok());
    const auto start = Clock::now();
    httplib::Result r = history(server.token());
    const auto waited = Clock::now() - start;
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_GE(waited, std::chrono::milliseconds(700));

    // A client that gives up first sees no answer at all.
    auto impatient = clientFor(server, server.token());
    // The history fault has no times, so it still delays this request by 700 ms; a 200 ms read
    // timeout gives up first, and the Result holds an error instead of a response.
    impatient->set_read_timeout(std::chrono::milliseconds(200));
    httplib::Result late = impatient->Get("/api/screenshots/desktop-history");
    EXPECT_FALSE(late);
}

// Delay and answer combine: the client waits at least 300 ms and then receives the fault's status
// and body.
TEST_F(ControlTest, FaultDelayCombinesWithAnAnswer) {
    ASSERT_TRUE(
        server.setFault("install-event", {.status = 502, .body = "gateway", .delayMs = 300}).ok());
    const auto start = Clock::now();
    // The install-event route is reached without a token, with an empty JSON object as the event.
    httplib::Result r =
        clientFor(server, "")->Post("/api/analytics/install-event", "{}", "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 502);
    EXPECT_EQ(r->body, "gateway");
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
}

// The raw bytes a plain socket gets back for one request: a drop gives none.
std::string rawExchange(int port, const std::string& request) {
    // Each call opens its own socket to the loopback address, so one exchange cannot affect the
    // next.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    // MSG_NOSIGNAL turns a write to a closed socket into an error return instead of a SIGPIPE that
    // would end the test process; a failed connect or a short send leaves the answer empty, the
    // same as a drop.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
        // Reads until recv returns 0 on close or -1 on error; the request asks for Connection:
        // close, so the server ends the stream after one answer.
        char buffer[4096];
        ssize_t n;
        while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, n);
    }
    // The socket is closed on every path, including when connect fails.
    close(fd);
    return answer;
}

// A drop fault closes the connection without a byte of answer, so a raw socket is used to see the
// empty stream rather than a client library's error.
TEST_F(ControlTest, FaultDropClosesTheConnectionWithoutAnAnswer) {
    ASSERT_TRUE(server.setFault("thumbnail", {.drop = true, .times = 1}).ok());
    const std::string request =
        "GET /api/screenshots/desktop-history/abc/thumbnail HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Authorization: Bearer " +
        server.token() + "\r\nConnection: close\r\n\r\n";
    EXPECT_EQ(rawExchange(server.port(), request), "");
    // Used up: the next request is answered (the id is unknown).
    EXPECT_EQ(rawExchange(server.port(), request).substr(0, 12), "HTTP/1.1 404");

    // Delay and drop may be combined, unlike status and drop; the client then fails with a read
    // error after the wait.
    ASSERT_TRUE(server.setFault("upload", {.delayMs = 100, .drop = true}).ok());
    auto client = clientFor(server, server.token());
    httplib::Result r = upload(*client, "t", testPng(4, 4));
    EXPECT_FALSE(r);
    EXPECT_EQ(r.error(), httplib::Error::Read);

    // The log holds the two raw requests and the upload but not the admin calls; a dropped request
    // is logged with status 0.
    auto log = server.requests();
    ASSERT_TRUE(log.ok());
    ASSERT_EQ(log->size(), 3u);
    EXPECT_TRUE((*log)[0].dropped);
    EXPECT_EQ((*log)[0].status, 0);
    EXPECT_FALSE((*log)[1].dropped);
    EXPECT_EQ((*log)[1].status, 404);
    EXPECT_EQ((*log)[2].method, "POST");
    EXPECT_TRUE((*log)[2].dropped);
}

// Each refused fault is answered with a status and an exact text reason, and none of them leaves a
// fault behind.
TEST_F(ControlTest, BadFaultRequestsAreRefusedWithAReason) {
    struct Case {
        const char* route;
        const char* body;
        int status;
        const char* reason;
    };
    // The cases cover an unknown route, an empty fault, a status outside 100 to 599 or sent as a
    // string, a negative or fractional delay, drop together with an answer, a non-boolean drop, an
    // unknown member and a JSON array.
    const Case cases[] = {
        {"uploads", R"({"status":500})", 404,
         "Unknown route; the routes are upload, share, history, thumbnail, delete, "
         "desktop-event, install-event, install-event-gif, release, download"},
        {"upload", "{}", 400, "A fault needs a status, a delayMs or drop"},
        {"upload", R"({"status":99})", 400, "status must be a whole number from 100 to 599"},
        {"upload", R"({"status":"500"})", 400, "status must be a whole number from 100 to 599"},
        {"upload", R"({"delayMs":-1})", 400, "delayMs must be a whole number from 0 to 600000"},
        {"upload", R"({"delayMs":1.5})", 400, "delayMs must be a whole number from 0 to 600000"},
        {"upload", R"({"drop":true,"status":500})", 400, "A fault cannot both answer and drop"},
        {"upload", R"({"drop":1})", 400, "drop must be true or false"},
        {"upload", R"({"status":500,"colour":"red"})", 400, "Unknown fault member colour"},
        {"upload", R"([])", 400, "A fault must be a JSON object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Each case is sent as a PUT of its raw body to /admin/faults/ followed by the route name.
        auto r = server.call("PUT", std::string("/admin/faults/") + c.route, c.body);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r->status, c.status);
        EXPECT_EQ(r->body, c.reason);
    }
    // Even the cases naming a valid route store nothing, so the list stays empty.
    EXPECT_EQ(server.call("GET", "/admin/faults")->body, R"({"faults":[]})");
}

// Tokens added through the admin API are accepted at once and refused again after removal, while
// the run token given on the command line stays valid.
TEST_F(ControlTest, StoredTokensCanBeAddedAndRemovedWhileTheRunTokenStays) {
    EXPECT_EQ(history("added")->status, 401);
    ASSERT_TRUE(server.addToken("added").ok());
    EXPECT_EQ(history("added")->status, 200);
    ASSERT_TRUE(server.removeToken("added").ok());
    httplib::Result r = history("added");
    EXPECT_EQ(r->status, 401);
    // A removed token gets the same plain-text 401 reason that an unknown token gets on upload.
    EXPECT_EQ(r->body, "Invalid or expired API token");
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/plain; charset=utf-8");

    // --token values are not stored, so they cannot be removed.
    EXPECT_EQ(server.call("DELETE", "/admin/tokens", R"({"token":"test-token"})")->status, 404);
    // The refused removal leaves the run token accepted.
    EXPECT_EQ(history(server.token())->status, 200);
    // An empty token and a body that is not JSON are both refused with 400.
    EXPECT_EQ(server.call("POST", "/admin/tokens", R"({"token":""})")->status, 400);
    EXPECT_EQ(server.call("POST", "/admin/tokens", "test")->status, 400);
}

// The scheme word matches in any case, but exactly one space must separate it from the token and
// nothing may follow; other schemes, a bare token and an empty token all get 401.
TEST_F(ControlTest, TokenMustFollowTheBearerSchemeExactly) {
    // Built with an empty token; each request supplies its own Authorization header.
    auto raw = clientFor(server, "");
    for (const auto& [header, status] : std::vector<std::pair<std::string, int>>{
             {"Bearer test-token", 200},
             {"bearer test-token", 200},
             {"Bearer  test-token", 401},
             {"Basic dGVzdA==", 401},
             {"test-token", 401},
             {"Bearer ", 401},
             {"Bearer test-token ", 401},
             {"Bearer test-token\t", 401},
         }) {
        SCOPED_TRACE(header);
        httplib::Result r = raw->Get("/api/screenshots/desktop-history",
                                     httplib::Headers{{"Authorization", header}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, status);
    }
}

// Only requests to service paths are logged, unknown paths included, and the admin call in between
// is not; each entry keeps the method, the full target with its query, and the status answered.
TEST_F(ControlTest, RequestLogListsServiceRequestsOnly) {
    auto anonymous = clientFor(server, "");
    anonymous->Get("/api/releases/windows/latest?ts=5");
    anonymous->Get("/nothing/here");
    ASSERT_TRUE(server.call("GET", "/admin/faults").ok());
    auto log = server.requests();
    ASSERT_TRUE(log.ok());
    ASSERT_EQ(log->size(), 2u);
    EXPECT_EQ((*log)[0].method, "GET");
    EXPECT_EQ((*log)[0].target, "/api/releases/windows/latest?ts=5");
    // 404 because no windows release was set.
    EXPECT_EQ((*log)[0].status, 404);
    EXPECT_EQ((*log)[1].target, "/nothing/here");
    // clearRequests empties the log.
    ASSERT_TRUE(server.clearRequests().ok());
    EXPECT_TRUE(server.requests()->empty());
}

// Unknown paths answer 404 with a fixed plain-text body, even with no token.
TEST_F(ControlTest, UnknownPathsAnswerAPlainTextNotFound) {
    httplib::Result r = clientFor(server, "")->Get("/api/nothing");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404);
    EXPECT_EQ(r->body, "Not found");
}

// The 600000 ms delay is the largest accepted, so the waiting request would hang for ten minutes
// unless stopping the server ends it.
TEST_F(ControlTest, SigtermEndsTheServerCleanlyEvenDuringADelay) {
    ASSERT_TRUE(server.setFault("history", {.delayMs = 600000}).ok());
    std::thread waiting([&] { history(server.token()); });
    // The pause lets the request reach the server and start its delay before stop() is called;
    // stop() is expected to answer exit code 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(server.stop(), 0);
    // join() returns only once the history call returns, so the test would hang if stopping left
    // the delayed request waiting.
    waiting.join();
}

// Runs the binary to its end; answers the exit code and what it wrote to stderr.
std::pair<int, std::string> runToEnd(const std::string& args) {
    // Stderr is merged into the pipe so usage and error text are captured, and stdin comes from
    // /dev/null so the binary can never wait on input.
    const std::string command = CloudDevServer::binary() + " " + args + " 2>&1 </dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    // Lines of up to 511 bytes are read in turn and joined, so longer lines arrive in pieces but
    // end up whole.
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    // pclose answers the wait status; a binary killed by a signal has no exit code and is reported
    // as -1.
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// --add-token stores a token in the data folder and exits with 0; a server started afterwards on
// that folder accepts it.
TEST(CloudDevServerProcess, AddTokenStoresTheTokenForLaterRuns) {
    CloudDevServer server({"run-token"});
    auto [code, output] = runToEnd("--data " + server.dataDir().string() + " --add-token kept");
    EXPECT_EQ(code, 0) << output;
    ASSERT_TRUE(server.start().ok());
    EXPECT_EQ(clientFor(server, "kept")->Get("/api/screenshots/desktop-history")->status, 200);
}

// A token given at start works only for that run: a later server on the same folder refuses it
// while accepting a token stored with --add-token.
TEST(CloudDevServerProcess, RunTokensAreNotStored) {
    CloudDevServer first({"only-now"});
    ASSERT_TRUE(first.start().ok());
    EXPECT_EQ(clientFor(first, "only-now")->Get("/api/screenshots/desktop-history")->status, 200);
    ASSERT_EQ(first.stop(), 0);
    auto [code, output] = runToEnd("--data " + first.dataDir().string() + " --add-token other");
    ASSERT_EQ(code, 0) << output;
    // An explicit empty list gives this server no run token, so only stored tokens can pass.
    CloudDevServer sameData(std::vector<std::string>{});
    // Starting the second server on the first one's folder: only the stored token works.
    ASSERT_TRUE(sameData.start({"--data", first.dataDir().string()}).ok());
    EXPECT_EQ(clientFor(sameData, "only-now")->Get("/api/screenshots/desktop-history")->status,
              401);
    EXPECT_EQ(clientFor(sameData, "other")->Get("/api/screenshots/desktop-history")->status, 200);
}

// Stopping and starting the same CloudDevServer brings it back on the same port, so the base URL
// is unchanged.
TEST(CloudDevServerProcess, RestartKeepsThePortSoClientsNeedNoNewAddress) {
    CloudDevServer server;
    ASSERT_TRUE(server.start().ok());
    const std::string url = server.baseUrl();
    ASSERT_EQ(server.stop(), 0);
    ASSERT_TRUE(server.start().ok());
    EXPECT_EQ(server.baseUrl(), url);
}

// Each bad command line ends with exit code 2 and a usage line: no arguments, a port above 65535,
// --data with no value, an unknown flag, and an empty --token.
TEST(CloudDevServerProcess, BadArgumentsEndWithUsageAndCodeTwo) {
    for (const char* args :
         {"", "--port 80000 --data /tmp/x", "--data", "--frobnicate", "--data /tmp/x --token ''"}) {
        SCOPED_TRACE(args);
        auto [code, output] = runToEnd(args);
        EXPECT_EQ(code, 2);
        EXPECT_NE(output.find("usage: cloud-dev-server"), std::string::npos) << output;
    }
}

// The second CloudDevServer only supplies a fresh data folder; the binary is run directly against
// the first server's port and is expected to exit 1, naming the address it could not listen on.
TEST(CloudDevServerProcess, APortInUseEndsWithAClearMessage) {
    CloudDevServer server;
    ASSERT_TRUE(server.start().ok());
    CloudDevServer second;
    auto [code, output] = runToEnd("--data " + second.dataDir().string() + " --port " +
                                   std::to_string(server.port()));
    EXPECT_EQ(code, 1);
    EXPECT_NE(output.find("Cannot listen on 127.0.0.1:" + std::to_string(server.port())),
              std::string::npos)
        << output;
}

}  // namespace
}  // namespace kb::test
