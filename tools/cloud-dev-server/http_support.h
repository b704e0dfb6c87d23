#pragma once

#include <httplib.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "codec/json.h"
#include "faults.h"
#include "store.h"

namespace kb::cloud {

// Marks an answer that a test fault asked for, so error answers keep the exact body.
inline constexpr const char* kFaultHeader = "X-Cloud-Dev-Server-Fault";

struct LoggedRequest {
    std::int64_t seq = 0;
    std::string receivedAt;
    std::string method;
    std::string target;  // path and query as sent
    int status = 0;      // 0 when dropped
    bool dropped = false;
};

// Every service request in arrival order, for tests that count what reached the service.
class RequestLog {
  public:
    void record(const httplib::Request& req, int status, bool dropped);
    std::vector<LoggedRequest> list() const;
    void clear();

  private:
    mutable std::mutex mutex_;
    std::vector<LoggedRequest> entries_;
    std::int64_t next_ = 1;
};

// What the route handlers share.
struct Context {
    Store& store;
    FaultTable& faults;
    Sleeper& sleeper;
    RequestLog& log;
    std::set<std::string> runTokenDigests;  // --token values, for this run only
    std::string baseUrl;                    // http://127.0.0.1:PORT
    std::string adminToken;                 // for /admin/, printed at start

    bool tokenAccepted(const std::string& token) const;
    std::string shareUrl(const std::string& id) const { return baseUrl + "/s/" + id; }
};

void sendText(httplib::Response& res, int status, const std::string& text);
void sendJson(httplib::Response& res, int status, const json::Value& value);
// The Authorization header exactly as the client sent it (the gate passes it on).
std::string rawAuthorization(const httplib::Request& req);
// Answers 401 with a plain-text reason and returns false unless the bearer token is known.
bool authorize(const Context& ctx, const httplib::Request& req, httplib::Response& res);
// Answers 401 and returns false unless the request carries the admin token.
bool authorizeAdmin(const Context& ctx, const httplib::Request& req, httplib::Response& res);
// Applies the route's fault (delay, drop, or a replacement answer) before the handler.
httplib::Server::Handler withFault(Context& ctx, Route route, httplib::Server::Handler handler);
// Closes the request's connection without an answer.
void dropConnection(const httplib::Request& req, httplib::Response& res);
bool isDropped(const httplib::Response& res);
// The text that goes with an error status when nothing more specific was said.
std::string statusText(int status);
std::optional<std::string> readFile(const std::filesystem::path& path);
// True for UTF-8 text that JSON can carry unchanged.
bool isUtf8(const std::string& text);

}  // namespace kb::cloud
