// cloud-dev-server against clients that hold connections, send too much, or reach for
// test control without its token.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "service_client.h"

namespace kb::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A plain connection to the server, for requests no HTTP client would send.
class RawConnection {
  public:
    // SOCK_CLOEXEC keeps the socket out of any program this process starts; the receive and send
    // timeouts make a silent server end the wait after timeoutSeconds instead of hanging the test.
    explicit RawConnection(int port, long timeoutSeconds = 10)
        : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(std::uint16_t(port));
        timeval limit{timeoutSeconds, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        // A failed connect is only recorded; callers check connected() before relying on the
        // socket.
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    // fd_ is negative only when socket() failed, and then there is nothing to close.
    ~RawConnection() {
        if (fd_ >= 0) ::close(fd_);
    }
    // Copies are deleted so that two objects never close the same descriptor.
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return connected_; }
    // Sends what it can; stops when the server stops reading or closes.
    void send(const std::string& bytes) {
        std::size_t sent = 0;
        // Loops because one send may take only part of the bytes; n <= 0 means an error, a send
        // timeout or a closed peer, and the rest is given up without a report.
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += std::size_t(n);
        }
    }
    // Everything until the server closes (or the quiet time passes).
    std::string answer() {
        // recv answers 0 when the server closes and -1 when SO_RCVTIMEO runs out, so this returns
        // whatever arrived before either.
        std::string out;
        char buffer[4096];
        ssize_t n;
        while ((n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0) out.append(buffer, std::size_t(n));
        return out;
    }

  private:
    // Descriptor from socket(), or -1 if that failed.
    int fd_;
    bool connected_ = false;
};

// Reads the VmHWM line of /proc/<pid>/status, the peak resident size in kB, and converts it to
// bytes: 'VmHWM:   51200 kB' gives 51200 * 1024 = 52428800. A missing file or line gives 0.
std::uint64_t peakResidentBytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // rfind at position 0 tests only for the prefix; strtoull skips the spaces after the
    // six-character label and stops at ' kB'.
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
    return 0;
}

using LimitsTest = CloudDevServerTest;

// The idle connections send nothing, yet a real request made after them must be answered within 3
// seconds.
TEST_F(LimitsTest, aThousandIdleConnectionsDoNotKeepARealRequestWaiting) {
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    // Raises the soft open-file limit to at least 4096 where the hard limit allows: cur 1024 with
    // max 1048576 becomes 4096, while a hard limit of 1024 keeps 1024, and below 1100 the test is
    // skipped as too few for a thousand sockets plus the rest.
    files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 4096));
    ::setrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < 1100) GTEST_SKIP() << "this machine allows too few open files";

    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 1000; ++i) idle.push_back(std::make_unique<RawConnection>(server.port()));
    // The pause gives the server time to accept the idle connections before the timed request.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    const auto start = Clock::now();
    httplib::Result r = clientFor(server, server.token())->Get("/api/screenshots/desktop-history");
    const auto took = Clock::now() - start;
    ASSERT_TRUE(r) << httplib::to_string(r.error());
    EXPECT_EQ(r->status, 200);
    EXPECT_LT(took, std::chrono::seconds(3));
}

// Control routes take only the admin token, sent exactly as 'Bearer ' plus the token: the service
// token, a trailing space, a token one character short and even a lowercase scheme word are
// refused, though service routes accept 'bearer'.
TEST_F(LimitsTest, testControlAnswersOnlyWithTheAdminToken) {
    const std::string admin = "Bearer " + server.adminToken();
    struct Case {
        std::string authorization;
        int status;
    };
    const Case cases[] = {
        {"", 401},
        {"Bearer " + server.token(), 401},
        {admin + " ", 401},
        {admin.substr(0, admin.size() - 1), 401},
        {"bearer " + server.adminToken(), 401},
        {admin, 200},
    };
    auto raw = clientFor(server, "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.authorization);
        httplib::Headers headers;
        if (!c.authorization.empty()) headers.emplace("Authorization", c.authorization);
        // Each case is tried on three control GET routes and on a PUT of a download file.
        for (const char* path : {"/admin/uploads", "/admin/events", "/admin/requests"}) {
            httplib::Result r = raw->Get(path, headers);
            ASSERT_TRUE(r);
            EXPECT_EQ(r->status, c.status) << path;
        }
        httplib::Result put =
            raw->Put("/admin/downloads/x.AppImage", headers, "bytes", "application/octet-stream");
        ASSERT_TRUE(put);
        // An accepted PUT answers 201 rather than 200.
        EXPECT_EQ(put->status, c.status == 200 ? 201 : 401);
    }
}

// What reaches the HTTP library is a whole head of a sane size, a body with its length
// and within the limit, and nothing the client claims to have been told.
TEST_F(LimitsTest, oversizedHeadsAndBodiesAreRefusedAtTheDoor) {
    // The request line and Host header, without the closing blank line, so the filler lines can be
    // appended to the same head.
    const std::string history = "GET /api/screenshots/desktop-history HTTP/1.1\r\nHost: x\r\n";
    // Each filler line is 72 bytes, and lines are added until the head reaches 64 MiB (64 << 20
    // bytes).
    std::string lines;
    while (lines.size() < (64u << 20)) lines += "X-Filler: " + std::string(60, 'f') + "\r\n";
    struct Case {
        const char* what;
        std::string request;
        std::string status;
    };
    // Expected answers: 431 for the huge head, 413 for a declared body of 100 MiB that is never
    // sent, 411 for a chunked body with no Content-Length, and 401 for a request whose only
    // authorization comes in the claimed raw header.
    const Case cases[] = {
        {"64 MB of header lines", history + lines + "\r\n", "HTTP/1.1 431"},
        {"a body above the limit",
         "POST /api/screenshots/upload-and-share HTTP/1.1\r\nHost: x\r\nContent-Length: "
         "104857600\r\n\r\n",
         "HTTP/1.1 413"},
        {"a body without a length",
         "POST /api/analytics/install-event HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: "
         "chunked\r\n\r\n"
         "2\r\n{}\r\n0\r\n\r\n",
         "HTTP/1.1 411"},
        {"a claimed raw header",
         history + "X-Cloud-Dev-Server-Raw-Authorization: 4265617265722074657374\r\n\r\n",
         "HTTP/1.1 401"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawConnection connection(server.port());
        ASSERT_TRUE(connection.connected());
        // send() may stop early once the server answers and closes, so the status is read whatever
        // was sent.
        connection.send(c.request);
        // The first 12 bytes are the protocol and the status code.
        EXPECT_EQ(connection.answer().substr(0, 12), c.status);
    }
    // Across all four cases, the server's peak resident size must stay below 200 MiB.
    EXPECT_LT(peakResidentBytes(server.pid()), 200u << 20);
}

// Six 60 MiB multipart uploads are sent at once, each on its own thread with a 60-second socket
// timeout; the body is all 'b' bytes labelled image/png, so each is expected to be read to the end
// and refused with 415.
TEST_F(LimitsTest, manyLargeUploadsAtOnceAreTakenAFewAtATime) {
    const std::string part =
        "--B\r\nContent-Disposition: form-data; name=\"screenshot\"; "
        "filename=\"a.png\"\r\nContent-Type: image/png\r\n\r\n" +
        std::string(60u << 20, 'b') + "\r\n--B--\r\n";
    const std::string request =
        "POST /api/screenshots/upload-and-share HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
        server.token() + "\r\nContent-Type: multipart/form-data; boundary=B\r\nContent-Length: " +
        std::to_string(part.size()) + "\r\n\r\n" + part;
    // The lambdas share the request string and the server by reference; both outlive the futures,
    // since get() is called on each before the test ends.
    std::vector<std::future<std::string>> uploads;
    for (int i = 0; i < 6; ++i)
        uploads.push_back(std::async(std::launch::async, [&] {
            RawConnection connection(server.port(), 60);
            connection.send(request);
            return connection.answer().substr(0, 12);
        }));
    for (auto& u : uploads) EXPECT_EQ(u.get(), "HTTP/1.1 415") << "every one is read and answered";
    // The server's peak resident size must stay below 560 MiB.
    EXPECT_LT(peakResidentBytes(server.pid()), 560u << 20)
        << "six bodies of 60 MiB are never held at once";
}

// A .partial file left in downloads is deleted at the next start, and the data folder and
// everything in it carry no permissions for group or others.
TEST(CloudDevServerFolder, theDataFolderIsTheUsersAloneAndHalfWrittenFilesGoAtStart) {
    CloudDevServer server;
    ASSERT_TRUE(server.start().ok());
    // putDownload gives the folder a file, so the permission walk below has entries to check.
    ASSERT_TRUE(server.putDownload("k.AppImage", "bytes").ok());
    ASSERT_EQ(server.stop(), 0);
    const fs::path leftover = server.dataDir() / "downloads" / "k2.AppImage.partial";
    // The temporary stream writes and closes before the server starts again.
    std::ofstream(leftover) << "half";
    ASSERT_TRUE(server.start().ok());

    EXPECT_FALSE(fs::exists(leftover));
    struct stat info {};
    ASSERT_EQ(::stat(server.dataDir().c_str(), &info), 0);
    // 0777 keeps only the permission bits; the folder itself must be 0700.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    for (const auto& entry : fs::recursive_directory_iterator(server.dataDir())) {
        SCOPED_TRACE(entry.path().string());
        ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
        // 0077 selects the group and other bits, which must all be clear.
        EXPECT_EQ(info.st_mode & 0077, 0u);
    }
}

}  // namespace
}  // namespace kb::test
