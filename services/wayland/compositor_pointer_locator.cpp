/*
 * Asks sway or Hyprland over their Unix sockets for their outputs and returns the focused output's
 * top-left corner. locate picks the compositor from the configured sockets. connectTo, sendAll and
 * receive fetch the JSON with a timeout on each wait, and focusedOutputCorner reads it. A Socket
 * closes the descriptor when each request ends.
 */
#include "services/wayland/compositor_pointer_locator.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "codec/json.h"

namespace kb::services::wayland {

namespace {

// This applies to each poll wait, not to the whole answer: every batch of bytes that arrives
// restarts it.
constexpr int kTimeoutMs = 500;
// An outputs list is a few kilobytes; anything far beyond is not an answer.
constexpr std::size_t kMaxAnswer = 4 << 20;

// Owns one descriptor and closes it on destruction. Copying is deleted so the descriptor is closed
// only once.
class Socket {
  public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

Result<int> connectTo(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path and its terminating zero, which is why the test is >= rather
    // than >.
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return fail("The compositor's socket path is not usable");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(std::string("socket: ") + std::strerror(errno));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // errno is saved first because close may overwrite it.
        const int error = errno;
        ::close(fd);
        return fail("Could not reach the compositor at " + path + ": " + std::strerror(error));
    }
    return fd;
}

Status sendAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL makes a closed peer an EPIPE error instead of a SIGPIPE that would end the
        // process.
        const ssize_t sent = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0)
            return fail(std::string("Could not ask the compositor: ") + std::strerror(errno));
        bytes += sent;
        size -= std::size_t(sent);
    }
    return {};
}

// Reads exactly `size` bytes, or up to the end when `size` is 0 (then at most kMaxAnswer).
Result<std::string> receive(int fd, std::size_t size) {
    std::string out;
    std::array<char, 8192> buffer{};
    // With size 0 the loop ends only at end of stream, an error, a timeout or the kMaxAnswer
    // limit.
    while (size == 0 || out.size() < size) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, kTimeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return fail("The compositor did not answer");
        const std::size_t want =
            size == 0 ? buffer.size() : std::min(buffer.size(), size - out.size());
        const ssize_t got = ::recv(fd, buffer.data(), want, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0)
            return fail(std::string("Could not read the compositor's answer: ") +
                        std::strerror(errno));
        // At end of stream with a fixed size, the check after the loop reports any shortfall.
        if (got == 0) break;
        out.append(buffer.data(), std::size_t(got));
        if (out.size() > kMaxAnswer) return fail("The compositor's answer is too long");
    }
    if (size != 0 && out.size() < size) return fail("The compositor's answer was cut short");
    return out;
}

// i3's IPC, which sway speaks: "i3-ipc", the payload's length and the message type,
// both 32-bit in the machine's byte order, then the payload.
constexpr std::string_view kI3Magic = "i3-ipc";
constexpr std::uint32_t kGetOutputs = 3;

Result<std::string> askSway(const std::string& path) {
    auto fd = connectTo(path);
    if (!fd) return fail(fd.error());
    Socket socket(*fd);
    std::string request(kI3Magic);
    // The payload length is 0 because GET_OUTPUTS carries no payload. Both words are copied in
    // host byte order, as the protocol requires.
    const std::uint32_t header[2] = {0, kGetOutputs};
    request.append(reinterpret_cast<const char*>(header), sizeof header);
    if (Status s = sendAll(socket.fd(), request.data(), request.size()); !s)
        return std::move(s).takeError();
    // The header is 14 bytes: six magic bytes and two 32-bit words.
    auto head = receive(socket.fd(), kI3Magic.size() + sizeof header);
    if (!head) return head;
    if (head->compare(0, kI3Magic.size(), kI3Magic) != 0)
        return fail("The compositor's answer is not an IPC message");
    std::uint32_t answer[2];
    std::memcpy(answer, head->data() + kI3Magic.size(), sizeof answer);
    // The answer must have the same message type and a non-empty payload no larger than kMaxAnswer
    // before that many bytes are read.
    if (answer[1] != kGetOutputs || answer[0] == 0 || answer[0] > kMaxAnswer)
        return fail("The compositor answered something else");
    return receive(socket.fd(), answer[0]);
}

Result<std::string> askHyprland(const std::string& path) {
    auto fd = connectTo(path);
    if (!fd) return fail(fd.error());
    Socket socket(*fd);
    constexpr std::string_view kRequest = "j/monitors";
    if (Status s = sendAll(socket.fd(), kRequest.data(), kRequest.size()); !s)
        return std::move(s).takeError();
    // Hyprland's reply has no length prefix, so it is read until the compositor closes the
    // connection.
    return receive(socket.fd(), 0);
}

std::optional<std::int32_t> whole(const json::Value* v) {
    if (!v || !v->isNumber() || !std::isfinite(v->asNumber())) return std::nullopt;
    const double n = v->asNumber();
    // Numbers outside int32 are rejected before rounding. lround then takes 10.6 to 11.
    if (n < -2147483648.0 || n > 2147483647.0) return std::nullopt;
    return std::int32_t(std::lround(n));
}

}  // namespace

Result<std::optional<DesktopPoint>> focusedOutputCorner(std::string_view outputsJson) {
    auto parsed = json::parse(outputsJson);
    if (!parsed) return fail("The compositor's outputs could not be read: " + parsed.error());
    if (!parsed->isArray()) return fail("The compositor's outputs are not a list");
    for (const json::Value& output : parsed->asArray()) {
        if (!output.isObject()) continue;
        const json::Value* focused = output.find("focused");
        // Only an entry whose "focused" is the boolean true counts. The first such entry with
        // usable x and y wins.
        if (!focused || !focused->isBool() || !focused->asBool()) continue;
        // sway: "rect" {x, y, ...}; Hyprland: "x" and "y" on the monitor itself.
        const json::Value* rect = output.find("rect");
        const json::Value& place = rect && rect->isObject() ? *rect : output;
        auto x = whole(place.find("x"));
        auto y = whole(place.find("y"));
        if (!x || !y) continue;
        return std::optional<DesktopPoint>(DesktopPoint{*x, *y});
    }
    // Having no focused entry with coordinates is not an error. The answer is simply an empty
    // optional.
    return std::optional<DesktopPoint>();
}

CompositorPointerLocator::CompositorPointerLocator(CompositorSockets sockets)
    : sockets_(std::move(sockets)) {}

Result<std::optional<DesktopPoint>> CompositorPointerLocator::locate() {
    // Every branch below either assigns outputs or returns before it is read.
    Result<std::string> outputs = fail("");
    // Sway takes precedence when both compositors are configured.
    if (!sockets_.swaySocket.empty()) {
        outputs = askSway(sockets_.swaySocket);
    } else if (!sockets_.hyprlandSignature.empty() &&
               sockets_.hyprlandSignature.find('/') == std::string::npos) {
        // Newer Hyprland keeps its sockets in the runtime folder, older ones under /tmp.
        const std::string name = "/hypr/" + sockets_.hyprlandSignature + "/.socket.sock";
        outputs = askHyprland(sockets_.runtimeDirectory + name);
        // /tmp is tried only when the runtime-folder attempt fails, and its error then replaces
        // the first one.
        if (!outputs) outputs = askHyprland("/tmp" + name);
    } else {
        return std::optional<DesktopPoint>();
    }
    if (!outputs) return fail(outputs.error());
    return focusedOutputCorner(*outputs);
}

}  // namespace kb::services::wayland
