/*
 * Shared HTTP helpers for the route handlers: a request log, bearer-token checks for service and
 * admin routes, a wrapper that applies test faults before a handler, and small helpers for
 * answers, files and text. withFault runs first for each wrapped route. It can delay, drop the
 * connection through dropConnection, or answer in place of the handler. A dropped answer is marked
 * with a header so isDropped can tell the server's post-routing logger to skip it; the drop path
 * has already logged the request.
 */
#include "http_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QString>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "gate.h"

namespace kb::cloud {
namespace fs = std::filesystem;

namespace {

// Never sent: the connection is gone before the answer could be written.
constexpr const char* kDroppedHeader = "X-Cloud-Dev-Server-Dropped";

// Compares byte by byte after lowering case, casting to unsigned char first because std::tolower
// is undefined for negative char values other than EOF.
bool startsWithNoCase(const std::string& text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

}  // namespace

void RequestLog::record(const httplib::Request& req, int status, bool dropped) {
    // The lock keeps seq numbers unique and in push order when several handler threads record at
    // once; a dropped request is stored with status 0 whatever status was passed.
    std::lock_guard lock(mutex_);
    entries_.push_back(
        {next_++, isoTimeNow(), req.method, req.target, dropped ? 0 : status, dropped});
}

bool isDropped(const httplib::Response& res) {
    return res.has_header(kDroppedHeader);
}

std::vector<LoggedRequest> RequestLog::list() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

void RequestLog::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

bool Context::tokenAccepted(const std::string& token) const {
    // Run tokens are kept only as digests, so the candidate is hashed the same way; stored tokens
    // are checked by the store.
    return runTokenDigests.count(tokenDigest(token)) > 0 || store.hasToken(token);
}

void sendText(httplib::Response& res, int status, const std::string& text) {
    res.status = status;
    res.set_content(text, "text/plain; charset=utf-8");
}

void sendJson(httplib::Response& res, int status, const json::Value& value) {
    res.status = status;
    res.set_content(json::write(value), "application/json");
}

std::string rawAuthorization(const httplib::Request& req) {
    // The header holds the client's Authorization value as hex pairs, each turned into one byte,
    // so "4142" gives "AB"; a lone trailing digit is ignored, and an absent header gives an empty
    // string.
    const std::string hex = req.get_header_value(kRawAuthorizationHeader);
    std::string raw;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        raw += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return raw;
}

bool authorize(const Context& ctx, const httplib::Request& req, httplib::Response& res) {
    // Compared as sent: a token with a blank after it is another token.
    const std::string header = rawAuthorization(req);
    const char* reason = nullptr;
    // The scheme name matches in any case, so "bearer abc" yields token "abc"; a header of exactly
    // "Bearer " (7 bytes) counts as missing rather than as an empty token.
    if (!startsWithNoCase(header, "Bearer ") || header.size() == 7)
        reason = "Missing API token";
    else if (!ctx.tokenAccepted(header.substr(7)))
        reason = "Invalid or expired API token";
    if (!reason) return true;
    res.set_header("WWW-Authenticate", "Bearer");
    sendText(res, 401, reason);
    return false;
}

bool authorizeAdmin(const Context& ctx, const httplib::Request& req, httplib::Response& res) {
    const std::string header = rawAuthorization(req);
    const std::string expected = "Bearer " + ctx.adminToken;
    // Compared in time that does not depend on where the texts first differ.
    bool same = header.size() == expected.size();
    unsigned char difference = 0;
    // The loop runs only when the lengths match; each differing byte leaves a set bit in
    // difference, so only identical texts end with zero.
    for (std::size_t i = 0; same && i < header.size(); ++i)
        difference |= static_cast<unsigned char>(header[i] ^ expected[i]);
    if (same && difference == 0) return true;
    res.set_header("WWW-Authenticate", "Bearer");
    sendText(res, 401, "Test control needs the admin token this server printed at start");
    return false;
}

httplib::Server::Handler withFault(Context& ctx, Route route, httplib::Server::Handler handler) {
    // ctx is captured by reference and must outlive the server; the handler is moved into the
    // closure.
    return [&ctx, route, handler = std::move(handler)](const httplib::Request& req,
                                                       httplib::Response& res) {
        // Order matters: the delay always comes first, then a drop wins over a replacement status,
        // and a fault with neither still reaches the real handler after its delay.
        const std::optional<Fault> fault = ctx.faults.take(route);
        if (fault && fault->delayMs > 0)
            ctx.sleeper.sleepFor(std::chrono::milliseconds(fault->delayMs));
        if (fault && fault->drop) {
            // Logged first: the client may ask for the log as soon as it sees the drop.
            ctx.log.record(req, 0, true);
            return dropConnection(req, res);
        }
        // The fault header makes the server's error handler keep this body exactly, even when it
        // is empty.
        if (fault && fault->status) {
            res.status = fault->status;
            res.set_header(kFaultHeader, std::string(routeName(route)));
            res.set_content(fault->body, fault->contentType);
            return;
        }
        handler(req, res);
    };
}

// The library hands handlers no socket, so find this connection's socket by its two
// addresses, which no other open connection shares, and shut it down. The library then
// fails to write the answer and closes the connection.
void dropConnection(const httplib::Request& req, httplib::Response& res) {
    // Set even when no socket is found, so the post-routing logger never records this request a
    // second time.
    res.set_header(kDroppedHeader, "1");
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
        const int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_in local{}, peer{};
        socklen_t length = sizeof local;
        // Descriptors that are not sockets, or not IPv4, fail these checks and are skipped;
        // matching both the local and remote port picks out this connection.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
            local.sin_family != AF_INET || ntohs(local.sin_port) != req.local_port)
            continue;
        length = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
            ntohs(peer.sin_port) != req.remote_port)
            continue;
        // Shutting down both directions makes the library's write fail; the descriptor itself is
        // left for the library to close.
        shutdown(fd, SHUT_RDWR);
        return;
    }
}

std::string statusText(int status) {
    switch (status) {
        case 400:
            return "Bad request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not found";
        case 405:
            return "Method not allowed";
        case 413:
            return "The request is too large";
        case 414:
            return "The address is too long";
        case 416:
            return "Range not satisfiable";
        case 500:
            return "Internal server error";
        // Any other code gets a generic text, for example 418 gives "HTTP error 418".
        default:
            return "HTTP error " + std::to_string(status);
    }
}

std::optional<std::string> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // An unopenable file and a read error give nullopt; an empty file gives an empty string.
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

bool isUtf8(const std::string& text) {
    const QByteArray bytes = QByteArray::fromStdString(text);
    // Invalid sequences become replacement characters when decoded, so re-encoding differs from
    // the input; a lone 0xFF byte, for example, fails.
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

}  // namespace kb::cloud
