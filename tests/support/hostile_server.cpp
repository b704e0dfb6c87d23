/*
 * Implements the scripted test HTTP server: a socket on a system-chosen loopback port, an accept
 * thread, and one thread per connection. Each connection thread reads the head up to about 64 KiB
 * and parses it, drains the body by Content-Length while keeping the first MiB, and records the
 * request under the mutex. It then runs the script whose prefix best matches the target, writing
 * through a HostileConnection. Blocking reads and writes poll in steps of at most 100 ms and check
 * the shared stopping flag and the connection's deadline, so the destructor can set stopping and
 * join every thread.
 */
#include "hostile_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kb::test {

namespace {

using Clock = std::chrono::steady_clock;

// A head with no blank line within this size gets no answer; connections beyond kConnectionsAtOnce
// are closed; body bytes beyond kKeptBody are read but dropped.
constexpr std::size_t kHeadLimit = 64 * 1024;
constexpr std::size_t kConnectionsAtOnce = 64;
constexpr std::size_t kKeptBody = 1024 * 1024;
// Endless answers stop here, so that a client without limits only hurts itself so much.
constexpr std::uint64_t kStreamCap = 512ull << 20;

bool equalNoCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// The poll timeout is clamped to 0..100 ms so loops wake often enough to see stopping; e.g. 2.5 s
// left gives 100, and a past deadline gives 0.
int millisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return int(std::clamp<long long>(left.count(), 0, 100));
}

// Reads what is there, waiting in short steps; 0 once the client closed or time is up.
ssize_t readSome(int fd, char* buffer, std::size_t size, Clock::time_point deadline,
                 const std::atomic<bool>& stopping) {
    while (!stopping && Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, millisecondsLeft(deadline));
        // A poll error, the deadline, stopping, a closed peer and a recv error (clamped from
        // negative) all return 0, so callers treat them alike as the end of input.
        if (ready < 0 && errno != EINTR) return 0;
        if (ready <= 0) continue;
        const ssize_t n = ::recv(fd, buffer, size, 0);
        if (n < 0 && errno == EINTR) continue;
        return std::max<ssize_t>(n, 0);
    }
    return 0;
}

std::string trim(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    return text.substr(start);
}

// The request line and headers of `head`, which ends before its blank line.
bool parseHead(const std::string& head, HostileRequest& request) {
    // Lines split on newline, so each keeps its trailing CR. The request line yields only method
    // and target, and the CR after the version is not read. Header names are kept as sent, lines
    // without a colon are skipped, and trim drops the CR from each value. An empty first line
    // leaves the method empty and returns false.
    std::istringstream lines(head);
    std::string line;
    if (!std::getline(lines, line)) return false;
    std::istringstream first(line);
    first >> request.method >> request.target;
    while (std::getline(lines, line)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        request.headers.emplace_back(line.substr(0, colon), trim(line.substr(colon + 1)));
    }
    return !request.method.empty();
}

// The reason phrase is Hostile whatever the status.
std::string statusLine(int status) {
    return "HTTP/1.1 " + std::to_string(status) + " Hostile\r\n";
}

}  // namespace

std::string HostileRequest::header(std::string_view name) const {
    // Searched in arrival order, so with duplicates the first wins; an absent header and an empty
    // one both give "", which only hasHeader tells apart.
    for (const auto& [key, value] : headers)
        if (equalNoCase(key, name)) return value;
    return {};
}

bool HostileRequest::hasHeader(std::string_view name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [name](const auto& h) { return equalNoCase(h.first, name); });
}

bool HostileConnection::open() const {
    return !failed_ && !stopping_ && Clock::now() < deadline_;
}

// Writes in pieces until every byte is out, re-polling while the socket is not writable.
// MSG_NOSIGNAL makes a vanished peer show up as a send error instead of SIGPIPE. Once failed_ is
// set, every later call returns false at once.
bool HostileConnection::send(std::string_view bytes) {
    while (!bytes.empty()) {
        if (!open()) return false;
        pollfd p{fd_, POLLOUT, 0};
        const int ready = ::poll(&p, 1, millisecondsLeft(deadline_));
        // The comma expression sets failed_ and then returns false.
        if (ready < 0 && errno != EINTR) return failed_ = true, false;
        if (ready <= 0) continue;
        if (p.revents & (POLLERR | POLLHUP)) return failed_ = true, false;
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return failed_ = true, false;
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

HostileServer::HostileServer(std::chrono::seconds connectionLimit)
    : connectionLimit_(connectionLimit) {
    // The zeroed address has port 0, so the system picks one, and getsockname reads it back. On
    // any failure the socket is closed and listenFd_ left at -1, so listening() is false and no
    // thread starts.
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listenFd_, 64) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listenFd_ >= 0) ::close(listenFd_);
        listenFd_ = -1;
        return;
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

HostileServer::~HostileServer() {
    // Setting stopping ends the accept loop and makes every poll, read and send in connection
    // threads give up within about 100 ms. The acceptor is joined first so no connection is added
    // later; the list is then swapped out under the lock and joined outside it, because serve
    // takes the same mutex to record requests.
    stopping_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<Served> connections;
    {
        std::lock_guard lock(mutex_);
        connections.swap(connections_);
    }
    for (Served& served : connections) served.thread.join();
    if (listenFd_ >= 0) ::close(listenFd_);
}

void HostileServer::on(std::string pathPrefix, HostileScript script) {
    std::lock_guard lock(mutex_);
    scripts_[std::move(pathPrefix)] = std::move(script);
}

std::vector<HostileRequest> HostileServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t HostileServer::count(std::string_view pathPrefix) const {
    std::lock_guard lock(mutex_);
    return std::size_t(std::count_if(requests_.begin(), requests_.end(), [&](const auto& r) {
        return std::string_view(r.target).starts_with(pathPrefix);
    }));
}

// Returns a copy so the script runs without holding the lock. With prefixes /a and /ab, target
// /abc gets /ab's script; an empty prefix matches every target; no match gives a fresh 404 script.
HostileScript HostileServer::scriptFor(const std::string& target) const {
    std::lock_guard lock(mutex_);
    const HostileScript* best = nullptr;
    std::size_t bestLength = 0;
    for (const auto& [prefix, script] : scripts_) {
        if (target.starts_with(prefix) && (!best || prefix.size() >= bestLength)) {
            best = &script;
            bestLength = prefix.size();
        }
    }
    return best ? *best : answer(404, "Not found");
}

void HostileServer::acceptLoop() {
    while (!stopping_) {
        pollfd p{listenFd_, POLLIN, 0};
        // Wakes every 50 ms to see stopping.
        if (::poll(&p, 1, 50) <= 0) continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(mutex_);
        // Finished threads are joined and removed before counting, so the limit counts only live
        // connections.
        std::erase_if(connections_, [](Served& served) {
            if (!*served.done) return false;
            served.thread.join();
            return true;
        });
        if (connections_.size() >= kConnectionsAtOnce) {
            ::close(fd);
            continue;
        }
        // The flag is shared so the thread can mark itself finished after closing fd, and the loop
        // can then reap it without blocking.
        auto done = std::make_shared<std::atomic<bool>>(false);
        connections_.push_back({std::thread([this, fd, done] {
                                    serve(fd);
                                    ::close(fd);
                                    *done = true;
                                }),
                                done});
    }
}

void HostileServer::serve(int fd) {
    // One deadline covers the whole connection: reading the request and the script's writes.
    const Clock::time_point deadline = Clock::now() + connectionLimit_;
    std::string data;
    char buffer[16384];
    std::size_t headEnd = std::string::npos;
    // The last read may carry data past the limit, up to one buffer; a head still without a blank
    // line then gets no answer.
    while (headEnd == std::string::npos && data.size() < kHeadLimit) {
        const ssize_t n = readSome(fd, buffer, sizeof buffer, deadline, stopping_);
        if (n <= 0) return;
        data.append(buffer, std::size_t(n));
        headEnd = data.find("\r\n\r\n");
    }
    if (headEnd == std::string::npos) return;
    HostileRequest request;
    if (!parseHead(data.substr(0, headEnd), request)) return;

    // The body is read whole, so the client is never stuck sending it; a MiB is kept.
    std::uint64_t remaining = std::strtoull(request.header("Content-Length").c_str(), nullptr, 10);
    std::string body = data.substr(headEnd + 4);
    remaining -= std::min<std::uint64_t>(remaining, body.size());
    while (remaining > 0) {
        // Asks for no more than is still owed, so reading stops at the declared body length.
        const ssize_t n = readSome(fd, buffer, std::min<std::uint64_t>(sizeof buffer, remaining),
                                   deadline, stopping_);
        if (n <= 0) break;
        // Appends only while under 1 MiB, so body can pass it by up to one buffer; the substr
        // below cuts it to exactly kKeptBody.
        if (body.size() < kKeptBody) body.append(buffer, std::size_t(n));
        remaining -= std::uint64_t(n);
    }
    request.body = body.substr(0, kKeptBody);
    {
        std::lock_guard lock(mutex_);
        // Recorded before the script runs, so a dropped connection still appears in requests().
        requests_.push_back(request);
    }
    HostileConnection connection(fd, deadline, stopping_);
    scriptFor(request.target)(request, connection);
}

HostileScript answer(int status, std::string body, std::string contentType) {
    return [status, body = std::move(body), contentType = std::move(contentType)](
               const HostileRequest&, HostileConnection& connection) {
        // If this send fails, the body send below returns false at once.
        connection.send(statusLine(status) + "Content-Type: " + contentType +
                        "\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\nConnection: close\r\n\r\n");
        connection.send(body);
    };
}

HostileScript redirectTo(std::string location, int status) {
    return [location = std::move(location), status](const HostileRequest&,
                                                    HostileConnection& connection) {
        connection.send(statusLine(status) + "Location: " + location +
                        "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    };
}

HostileScript claimedLength(std::uint64_t length, int status) {
    return [length, status](const HostileRequest&, HostileConnection& connection) {
        connection.send(statusLine(status) + "Content-Type: application/json\r\nContent-Length: " +
                        std::to_string(length) + "\r\nConnection: close\r\n\r\n");
        const std::string filler(64 * 1024, ' ');
        std::uint64_t sent = 0;
        // Blocks go out while fewer than min(length, cap) bytes were sent, so the last block may
        // pass length: a claim of 100000 sends two 64 KiB blocks, 131072 bytes.
        while (sent < std::min(length, kStreamCap) && connection.send(filler))
            sent += filler.size();
    };
}

HostileScript endlessChunks(int status) {
    return [status](const HostileRequest&, HostileConnection& connection) {
        connection.send(statusLine(status) +
                        "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n"
                        "Connection: close\r\n\r\n");
        // Each chunk's size line is 10000 in hex, i.e. 65536, matching the 0x10000 spaces; no
        // terminating zero-size chunk is ever sent.
        const std::string chunk = "10000\r\n" + std::string(0x10000, ' ') + "\r\n";
        for (std::uint64_t sent = 0; sent < kStreamCap && connection.send(chunk);)
            sent += chunk.size();
    };
}

HostileScript dropAfterReading() {
    // serve has already read and recorded the request; the empty script lets serve return, and the
    // connection thread then closes the socket.
    return [](const HostileRequest&, HostileConnection&) {};
}

std::uint64_t residentBytes() {
    // VmRSS is given in kB, so it is multiplied by 1024, and strtoull skips the spaces after the
    // label; with no such file or line the result is 0.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
    }
    return 0;
}

}  // namespace kb::test
