#pragma once

// A scripted HTTP server on 127.0.0.1 that answers the way a broken or malicious service
// would: redirects elsewhere, lies about sizes, never ends a body, drops connections.
// Every connection is served on its own thread for at most a fixed time, so a client
// that never lets go cannot hold a test up; the destructor ends and joins them all. Past
// 64 connections at once, a new one is closed unread.
// Plain POSIX, no Qt: the services' tests use it too.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace kb::test {

struct HostileRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  // the first MiB at most

    // The first header of that name (any case), or "" when there is none.
    std::string header(std::string_view name) const;
    bool hasHeader(std::string_view name) const;
};

// The client's end of one exchange, as a script writes to it.
class HostileConnection {
  public:
    HostileConnection(int fd, std::chrono::steady_clock::time_point deadline,
                      const std::atomic<bool>& stopping)
        : fd_(fd), deadline_(deadline), stopping_(stopping) {}
    // False once the client has gone, the server is stopping or the connection's time
    // is up; a script that streams stops there.
    bool send(std::string_view bytes);
    // Whether the script may go on.
    bool open() const;

  private:
    int fd_;
    std::chrono::steady_clock::time_point deadline_;
    const std::atomic<bool>& stopping_;
    bool failed_ = false;
};

using HostileScript = std::function<void(const HostileRequest&, HostileConnection&)>;

class HostileServer {
  public:
    explicit HostileServer(std::chrono::seconds connectionLimit = std::chrono::seconds(20));
    ~HostileServer();
    HostileServer(const HostileServer&) = delete;
    HostileServer& operator=(const HostileServer&) = delete;

    bool listening() const { return listenFd_ >= 0; }
    int port() const { return port_; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // The script for paths that begin with `pathPrefix` (the longest prefix wins);
    // other paths answer 404.
    void on(std::string pathPrefix, HostileScript script);
    // Every request read so far, in arrival order.
    std::vector<HostileRequest> requests() const;
    // How many requests had a path beginning with `pathPrefix`.
    std::size_t count(std::string_view pathPrefix) const;

  private:
    void acceptLoop();
    void serve(int fd);
    HostileScript scriptFor(const std::string& target) const;

    std::chrono::seconds connectionLimit_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::map<std::string, HostileScript> scripts_;
    std::vector<HostileRequest> requests_;
    struct Served {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Served> connections_;
    std::thread acceptor_;
};

// Ready-made scripts. Each answer says "Connection: close" and ends the connection.
HostileScript answer(int status, std::string body, std::string contentType = "text/plain");
// A redirect to `location`.
HostileScript redirectTo(std::string location, int status = 302);
// Claims `length` bytes in Content-Length, then sends filler until the client leaves
// (512 MiB at most, so that a client without limits hurts only itself so much).
HostileScript claimedLength(std::uint64_t length, int status = 200);
// A chunked body that does not end (until 512 MiB, as above).
HostileScript endlessChunks(int status = 200);
// Reads the request and closes the connection without a word.
HostileScript dropAfterReading();

// The resident memory of this process, in bytes.
std::uint64_t residentBytes();

}  // namespace kb::test
