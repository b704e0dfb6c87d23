/*
 * Runs a single-threaded poll loop that stands between TCP clients on loopback and the HTTP server
 * on backendPort. Each connection first collects its request head in toBackend, up to headBytes.
 * Then it is checked: Transfer-Encoding is refused, and Content-Length must be a number no larger
 * than bodyBytes. Next the connection waits until its body fits the shared bodiesInFlight budget,
 * connects to the backend without blocking, and relays both ways through buffers capped at
 * kRelayBuffer. A refused connection sends the gate's own answer, then reads and drops input until
 * drainUntil. A closed connection is marked by client < 0 and removed at the end of each round.
 */
#include "gate.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kb::cloud {

namespace {

using Clock = std::chrono::steady_clock;

// Bytes held for each direction of a connection; reading stops while it is full.
constexpr std::size_t kRelayBuffer = 256 * 1024;
// After a refusal the client may still be sending; what it sends is read and dropped
// this long, so that closing with unread bytes does not reset the connection before the
// client has read why.
constexpr std::chrono::milliseconds kDrainTime{2000};

// One client connection and the backend connection opened for it. State::close sets client to -1,
// and that is what removes the entry from the list.
struct Connection {
    int client = -1;
    int backend = -1;
    bool connecting = false;
    bool headDone = false;
    bool waitingForRoom = false;
    std::uint64_t bodyLength = 0;
    std::uint64_t reserved = 0;  // body bytes counted against the budget
    std::string toBackend;       // the head while it arrives, then what goes on
    std::string toClient;
    bool backendDone = false;  // close once toClient is out
    bool refused = false;      // answered by the gate: toClient goes out, input is dropped
    bool shutDown = false;
    Clock::time_point accepted = Clock::now();
    Clock::time_point drainUntil;
};

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The value of a header in `head` (its name in lower case); nothing when absent.
std::optional<std::string> headerValue(const std::string& head, std::string_view name) {
    std::size_t line = head.find("\r\n");
    // Parsing starts after the first CRLF, so the request line is skipped. Names are compared
    // after lowering, so callers must pass `name` in lower case. The blank line at the end of the
    // head has no colon and never matches.
    while (line != std::string::npos && line + 2 < head.size()) {
        const std::size_t start = line + 2;
        const std::size_t end = head.find("\r\n", start);
        const std::string_view text(head.data() + start,
                                    (end == std::string::npos ? head.size() : end) - start);
        const std::size_t colon = text.find(':');
        if (colon != std::string_view::npos && lowered(text.substr(0, colon)) == name) {
            std::string_view value = text.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                value.remove_prefix(1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
                value.remove_suffix(1);
            return std::string(value);
        }
        line = end;
    }
    return std::nullopt;
}

// The head (up to and with its blank line) with the raw Authorization value added as
// kRawAuthorizationHeader and any such header of the client's dropped.
std::string withRawAuthorization(const std::string& head) {
    // The head must end with its blank line, which headArrived guarantees by cutting at the first
    // CRLFCRLF. Only the first Authorization header is taken, and only its leading blanks are
    // trimmed. Each of its bytes becomes two lower-case hex digits; a trailing space becomes "20".
    // The new header goes just before the blank line.
    const std::string ownName = lowered(kRawAuthorizationHeader);
    std::string out;
    std::optional<std::string> raw;
    std::size_t start = 0;
    while (start < head.size()) {
        const std::size_t end = head.find("\r\n", start);
        const std::string_view line(head.data() + start, end - start);
        start = end + 2;
        const std::size_t colon = line.find(':');
        const std::string name =
            colon == std::string_view::npos ? "" : lowered(line.substr(0, colon));
        // Drops the client's own copy of the header, so only the gate's value reaches the server.
        if (name == ownName) continue;
        if (line.empty()) {
            if (raw) {
                static constexpr char kHex[] = "0123456789abcdef";
                out += kRawAuthorizationHeader;
                out += ": ";
                for (unsigned char c : *raw) {
                    out += kHex[c >> 4];
                    out += kHex[c & 0x0f];
                }
                out += "\r\n";
            }
            out += "\r\n";
            break;
        }
        if (name == "authorization" && !raw) {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                value.remove_prefix(1);
            raw = std::string(value);
        }
        out.append(line);
        out += "\r\n";
    }
    return out;
}

// Content-Length counts the body with its added newline, and "Connection: close" matches the gate
// ending the connection after the answer.
std::string refusal(int status, const char* reason, const char* text) {
    const std::string body = std::string(text) + "\n";
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

bool setNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(std::uint16_t(port));
    return address;
}

// Sends what the socket takes now; false when the peer is gone.
bool sendSome(int fd, std::string& pending) {
    while (!pending.empty()) {
        const ssize_t n = ::send(fd, pending.data(), pending.size(), MSG_NOSIGNAL);
        if (n > 0) {
            pending.erase(0, std::size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A full socket (EAGAIN) keeps the connection with the rest still pending. A zero return
        // or any other error means the peer is gone.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
}

// Reads what is there, up to `room` bytes; false at the end of the stream or an error.
bool readSome(int fd, std::string& into, std::size_t room) {
    char buffer[16384];
    while (room > 0) {
        // True when `room` runs out or nothing more is waiting. A return of 0 from recv is the end
        // of the stream and gives false.
        const ssize_t n = ::recv(fd, buffer, std::min(room, sizeof buffer), 0);
        if (n > 0) {
            into.append(buffer, std::size_t(n));
            room -= std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
}

}  // namespace

// Everything serve() touches. Only the loop thread uses it, apart from `stopping` and the write
// end of the wake pipe, which stop() uses.
struct Gate::State {
    GateLimits limits;
    int listenFd = -1;
    int port = 0;
    int backendPort = 0;
    // A pipe whose read end is polled, so a byte written by stop() wakes poll at once.
    int wake[2] = {-1, -1};
    std::atomic<bool> stopping{false};
    std::list<Connection> connections;
    // The sum of every connection's `reserved`. Both close and refuse give a connection's share
    // back.
    std::uint64_t bodiesInFlight = 0;

    ~State() {
        for (Connection& c : connections) close(c);
        for (int fd : {listenFd, wake[0], wake[1]})
            if (fd >= 0) ::close(fd);
    }

    void close(Connection& c) {
        for (int* fd : {&c.client, &c.backend}) {
            if (*fd >= 0) ::close(*fd);
            *fd = -1;
        }
        // A connection is closed at most once before removal, and reserved is zeroed here, so the
        // budget is never returned twice.
        bodiesInFlight -= c.reserved;
        c.reserved = 0;
    }

    // An answer of the gate's own; the connection ends once it is out.
    void refuse(Connection& c, std::string answer) {
        if (c.backend >= 0) ::close(c.backend);
        c.backend = -1;
        bodiesInFlight -= c.reserved;
        c.reserved = 0;
        // Setting headDone keeps a refused connection from being pushed out by accept as idle.
        // Clearing waitingForRoom stops serve from retrying startWhenRoom.
        c.headDone = true;
        c.waitingForRoom = false;
        c.refused = true;
        c.toBackend.clear();
        c.toClient = std::move(answer);
        c.drainUntil = Clock::now() + kDrainTime;
    }

    // A refused connection: the answer goes out, then whatever still comes is dropped.
    void drain(Connection& c, short events) {
        // If the answer cannot be sent, the connection closes. Once the answer is out, only the
        // write side is shut down, so the client sees the end of the answer while its own late
        // bytes are still read and thrown away. End of stream or an error from the client closes
        // the connection.
        if ((events & POLLOUT) && !sendSome(c.client, c.toClient)) return close(c);
        if (c.toClient.empty() && !c.shutDown) {
            ::shutdown(c.client, SHUT_WR);
            c.shutDown = true;
        }
        if (events & (POLLIN | POLLHUP | POLLERR)) {
            std::string dropped;
            if (!readSome(c.client, dropped, kRelayBuffer)) close(c);
        }
    }

    void accept() {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        const auto open = [](const Connection& c) { return c.client >= 0; };
        // Only open entries are counted, because connections closed this round stay in the list
        // until it ends.
        if (std::size_t(std::count_if(connections.begin(), connections.end(), open)) >=
            limits.connections) {
            // The oldest connection that has not even sent its head makes room; it is
            // taken out of the list with the other closed ones, after this round.
            auto idle =
                std::find_if(connections.begin(), connections.end(),
                             [](const Connection& c) { return c.client >= 0 && !c.headDone; });
            // Every open connection has its head, so the new one is closed unanswered.
            if (idle == connections.end()) {
                ::close(fd);
                return;
            }
            close(*idle);
        }
        Connection c;
        c.client = fd;
        connections.push_back(std::move(c));
    }

    // The head is whole: check it, count its body against the budget, and go on.
    void headArrived(Connection& c) {
        c.headDone = true;
        if (headerValue(c.toBackend, "transfer-encoding"))
            return refuse(c,
                          refusal(411, "Length Required", "Send the body with a Content-Length"));
        if (const std::optional<std::string> length = headerValue(c.toBackend, "content-length")) {
            char* end = nullptr;
            // The header value arrives already trimmed of blanks. Anything left after the digits,
            // as in "12abc", stops strtoull before the end and is refused with 400.
            c.bodyLength = std::strtoull(length->c_str(), &end, 10);
            if (length->empty() || *end != '\0')
                return refuse(c, refusal(400, "Bad Request", "The Content-Length is not a number"));
            if (c.bodyLength > limits.bodyBytes)
                return refuse(c, refusal(413, "Payload Too Large", "The request is too large"));
        }
        // The CRLFCRLF is sure to be present here. Body bytes that arrived with the head are kept
        // after the rewritten head.
        const std::size_t headEnd = c.toBackend.find("\r\n\r\n") + 4;
        c.toBackend =
            withRawAuthorization(c.toBackend.substr(0, headEnd)) + c.toBackend.substr(headEnd);
        c.waitingForRoom = true;
        startWhenRoom(c);
    }

    void startWhenRoom(Connection& c) {
        // A request with no body always passes. With a budget of 128 MiB and 100 MiB already in
        // flight, a 40 MiB body waits, and serve retries it every round.
        if (c.bodyLength > 0 && bodiesInFlight + c.bodyLength > limits.bodiesInFlight) return;
        c.waitingForRoom = false;
        c.reserved = c.bodyLength;
        // The budget is reserved before the socket is made, so every refusal below goes through
        // refuse and releases it again.
        bodiesInFlight += c.reserved;
        c.backend = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const sockaddr_in address = loopback(backendPort);
        if (c.backend < 0) return refuse(c, refusal(503, "Unavailable", "The service is busy"));
        const int done =
            ::connect(c.backend, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        if (done != 0 && errno != EINPROGRESS)
            return refuse(c, refusal(503, "Unavailable", "The service is busy"));
        // EINPROGRESS leaves the connect pending. serve then polls the socket for POLLOUT and
        // reads SO_ERROR to learn the result.
        c.connecting = done != 0;
    }

    void clientReadable(Connection& c) {
        if (!c.headDone) {
            const bool open =
                readSome(c.client, c.toBackend, limits.headBytes + 1 - c.toBackend.size());
            const std::size_t end = c.toBackend.find("\r\n\r\n");
            if (end != std::string::npos && end + 4 <= limits.headBytes) return headArrived(c);
            if (c.toBackend.size() > limits.headBytes)
                return refuse(c, refusal(431, "Request Header Fields Too Large",
                                         "The request head is too large"));
            // A client that leaves before its head is complete is closed without an answer.
            if (!open) close(c);
            return;
        }
        if (!readSome(c.client, c.toBackend,
                      kRelayBuffer - std::min(kRelayBuffer, c.toBackend.size())))
            close(c);  // the client gave up on its request
    }

    void backendReadable(Connection& c) {
        if (!readSome(c.backend, c.toClient,
                      kRelayBuffer - std::min(kRelayBuffer, c.toClient.size())))
            c.backendDone = true;
    }

    void timeOut(Connection& c, Clock::time_point now) {
        if (c.refused) {
            // A refused connection is timed only by its drain window.
            if (now > c.drainUntil) close(c);
            return;
        }
        if (!c.headDone && now - c.accepted > limits.headTime)
            return refuse(
                c, refusal(408, "Request Timeout", "The request head did not arrive in time"));
        // requestTime counts from accept, so it covers the wait for room as well. A request still
        // waiting gets 503; one already passed on is closed with no answer of the gate's.
        if (now - c.accepted > limits.requestTime) {
            if (c.waitingForRoom)
                return refuse(c, refusal(503, "Unavailable", "The service is busy"));
            close(c);
        }
    }

    void serve() {
        std::vector<pollfd> fds;
        std::vector<Connection*> owners;
        // The poll set is rebuilt every round. fds[0] is the wake pipe and fds[1] is the listener,
        // and owners[i - 2] is the connection of fds[i].
        while (!stopping) {
            fds.clear();
            owners.clear();
            fds.push_back({wake[0], POLLIN, 0});
            fds.push_back({listenFd, POLLIN, 0});
            for (Connection& c : connections) {
                // Waiting connections are retried in list order, which is arrival order, so older
                // ones get room first.
                if (c.waitingForRoom) startWhenRoom(c);
                if (c.client < 0) continue;
                short clientEvents = 0;
                // The client is read before its head is whole, while a refusal drains, or once the
                // backend is connected and the buffer has room. This holds body bytes back during
                // the connect.
                if (!c.headDone || c.refused ||
                    (!c.connecting && c.toBackend.size() < kRelayBuffer))
                    clientEvents |= POLLIN;
                if (!c.toClient.empty()) clientEvents |= POLLOUT;
                // A request waiting for room is not read at all, so its body stays with the
                // client.
                if (c.waitingForRoom) clientEvents = 0;
                fds.push_back({c.client, clientEvents, 0});
                owners.push_back(&c);
                if (c.backend >= 0) {
                    short backendEvents = 0;
                    // While the connect is pending, POLLOUT is what reports its outcome.
                    if (c.connecting || !c.toBackend.empty()) backendEvents |= POLLOUT;
                    if (!c.connecting && !c.backendDone && c.toClient.size() < kRelayBuffer)
                        backendEvents |= POLLIN;
                    fds.push_back({c.backend, backendEvents, 0});
                    owners.push_back(&c);
                }
            }
            // A timeout of 100 ms lets timeOut run even when no socket is active. Any poll error
            // other than EINTR ends run().
            if (::poll(fds.data(), fds.size(), 100) < 0 && errno != EINTR) break;
            // A burst of connections is taken in at once, not one per round.
            if (fds[1].revents & POLLIN)
                for (int i = 0; i < 64; ++i) accept();
            for (std::size_t i = 2; i < fds.size(); ++i) {
                Connection& c = *owners[i - 2];
                const pollfd& p = fds[i];
                if (!p.revents) continue;
                // A connection closed or refused earlier in this round has backend -1, so its
                // backend entry, if any, matches neither branch and is skipped.
                if (p.fd == c.client && c.refused) {
                    drain(c, p.revents);
                } else if (p.fd == c.client) {
                    if (p.revents & (POLLIN | POLLHUP | POLLERR)) clientReadable(c);
                    if (c.client >= 0 && (p.revents & POLLOUT) && !sendSome(c.client, c.toClient))
                        close(c);
                } else if (p.fd == c.backend) {
                    if (c.connecting && (p.revents & (POLLOUT | POLLERR | POLLHUP))) {
                        int error = 0;
                        socklen_t length = sizeof error;
                        ::getsockopt(c.backend, SOL_SOCKET, SO_ERROR, &error, &length);
                        if (error != 0) {
                            refuse(c, refusal(503, "Unavailable", "The service is busy"));
                            continue;
                        }
                        c.connecting = false;
                    }
                    // A backend that stops taking the request ends the relay the same way its end
                    // of stream does.
                    if (!c.connecting && (p.revents & POLLOUT) && !sendSome(c.backend, c.toBackend))
                        c.backendDone = true;
                    if (!c.connecting && (p.revents & (POLLIN | POLLHUP | POLLERR)))
                        backendReadable(c);
                }
            }
            const Clock::time_point now = Clock::now();
            for (Connection& c : connections) {
                // A relay is finished when the backend is done and everything it sent has reached
                // the client.
                if (c.client >= 0 && !c.refused && c.backendDone && c.toClient.empty()) close(c);
                if (c.client >= 0) timeOut(c, now);
            }
            // Removal happens only here, after the round, so the pointers in owners never dangle
            // while the round uses them.
            connections.remove_if([](const Connection& c) { return c.client < 0; });
        }
    }
};

Result<std::unique_ptr<Gate>> Gate::open(int port, int backendPort, GateLimits limits) {
    auto state = std::make_unique<State>();
    state->limits = limits;
    state->backendPort = backendPort;
    // Makes the wake pipe first, so stop() has somewhere to write as soon as the gate exists.
    if (::pipe2(state->wake, O_CLOEXEC | O_NONBLOCK) != 0) return fail("Cannot make a pipe");
    state->listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (state->listenFd < 0) return fail("Cannot make a socket");
    // Plain SO_REUSEADDR allows a quick restart on the same port; no SO_REUSEPORT, which
    // would let a second server share the port silently.
    int yes = 1;
    ::setsockopt(state->listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address = loopback(port);
    socklen_t length = sizeof address;
    // getsockname reads back the port the system chose when `port` is 0.
    if (::bind(state->listenFd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(state->listenFd, 1024) != 0 ||
        ::getsockname(state->listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return fail("Cannot listen on 127.0.0.1" + (port ? ":" + std::to_string(port) : ""));
    state->port = ntohs(address.sin_port);
    (void)setNonBlocking(state->listenFd);
    return std::unique_ptr<Gate>(new Gate(std::move(state)));
}

Gate::Gate(std::unique_ptr<State> state) : state_(std::move(state)) {}

Gate::~Gate() = default;

int Gate::port() const {
    return state_->port;
}

void Gate::run() {
    state_->serve();
}

void Gate::stop() {
    // The flag alone would be seen only when poll's 100 ms timeout runs out. The byte on the pipe
    // makes poll return at once.
    state_->stopping = true;
    const char byte = 0;
    (void)!::write(state_->wake[1], &byte, 1);
}

}  // namespace kb::cloud
