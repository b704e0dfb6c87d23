#pragma once

// Runs tools/cloud-dev-server for a test: a real HTTP service on 127.0.0.1 with a fresh
// data folder, plus its test-control calls.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "codec/json.h"
#include "codec/result.h"

namespace kb::test {

// What a route does instead of its normal answer: wait delayMs, then drop the
// connection, or answer status and body, or (neither) answer normally.
struct CloudFault {
    int status = 0;
    std::string body{};
    std::string contentType{};  // empty: plain text
    int delayMs = 0;
    bool drop = false;
    int times = 0;  // 0: every request until cleared
};

struct CloudEvent {
    std::string kind;  // "desktop", "install" or "install-gif"
    std::string receivedAt;
    std::string body;     // JSON events: the body exactly as sent
    json::Value payload;  // JSON events: the body parsed, members in sent order
    std::string query;    // image requests: the query exactly as sent
    json::Value params;   // image requests: the query decoded, in sent order
};

struct CloudUpload {
    std::string id;
    std::string title;
    std::string filename;
    std::int64_t fileSize = 0;
    std::string createdAt;
    std::string contentType;
    std::string shareUrl;
    std::filesystem::path path;  // the stored file
};

struct CloudRequest {
    std::string method;
    std::string target;  // path and query
    int status = 0;      // 0 when the connection was dropped
    bool dropped = false;
};

struct CloudAnswer {
    int status = 0;
    std::string body;
};

class CloudDevServer {
  public:
    // Route names for setFault: upload, share, history, thumbnail, delete, desktop-event,
    // install-event, install-event-gif, release, download.
    explicit CloudDevServer(std::vector<std::string> tokens = {"test-token"});
    ~CloudDevServer();  // stops the server and removes its data folder
    CloudDevServer(const CloudDevServer&) = delete;
    CloudDevServer& operator=(const CloudDevServer&) = delete;

    // Starts the server; after a stop() it starts again on the same data folder and port.
    Status start(std::vector<std::string> extraArgs = {});
    // Ends it with SIGTERM; answers its exit code (-1 when it had to be killed).
    int stop();
    bool running() const { return pid_ > 0; }

    const std::string& baseUrl() const { return baseUrl_; }  // http://127.0.0.1:PORT
    int port() const { return port_; }
    const std::string& token() const { return tokens_.front(); }
    // The token test control asks for; the server prints a fresh one at each start.
    const std::string& adminToken() const { return adminToken_; }
    pid_t pid() const { return pid_; }
    const std::filesystem::path& dataDir() const { return dataDir_; }
    static std::string binary();

    Status setFault(std::string_view route, const CloudFault& fault);
    Status clearFault(std::string_view route);
    Status clearFaults();
    // channel: "windows" or "linux"; the object is served exactly as given.
    Status setRelease(std::string_view channel, const json::Value& release);
    Status clearRelease(std::string_view channel);
    Result<std::vector<CloudEvent>> events(std::string_view kind = {});
    Status clearEvents();
    Result<std::vector<CloudUpload>> uploads();  // in arrival order
    Status addToken(const std::string& token);
    Status removeToken(const std::string& token);
    // Serves bytes at /downloads/NAME; answers the file's address.
    Result<std::string> putDownload(const std::string& name, const std::string& bytes);
    Result<std::vector<CloudRequest>> requests();  // service requests in arrival order
    Status clearRequests();

    // Any request to the server; one under /admin/ (test control) carries the admin token.
    Result<CloudAnswer> call(std::string_view method, const std::string& path,
                             const std::string& body = {},
                             const std::string& contentType = "application/json");

  private:
    Status expect(Result<CloudAnswer> answer, int status);
    Result<json::Value> getJson(const std::string& path, const char* member);

    std::vector<std::string> tokens_;
    std::filesystem::path dataDir_;
    std::string baseUrl_;
    std::string adminToken_;
    int port_ = 0;
    pid_t pid_ = -1;
    int stdinFd_ = -1;
    int stdoutFd_ = -1;
};

// A fixture with a running server per test.
class CloudDevServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const Status started = server.start();
        ASSERT_TRUE(started.ok()) << started.error();
    }
    CloudDevServer server;
};

}  // namespace kb::test
