/*
 * Drives ControlSocket over a real Unix socket in a temporary folder. Clients send
 * newline-terminated JSON requests, and ShellBridge routes each one to a CommandTable holding echo
 * and big commands. The tests expect one answer line per request, in request order. Clients
 * connect either through QLocalSocket (exchange) or through raw nonblocking sockets (connectTo,
 * answerLineOn, hungUp), and QTest waits keep Qt's event loop running so the server can accept,
 * read and write meanwhile. The cases cover error answers, extra request kinds, UTF-8 repair,
 * refusal of paths that are not sockets, replacing a stale socket, dropping clients that never
 * read, running out of descriptors, and a byte cap shared by all clients.
 */
#include "shell/control_socket.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "shell/command_table.h"
#include "shell/event_bus.h"
#include "shell/shell_bridge.h"
#include "shell/valid_utf8.h"

namespace kb::shell {
namespace {

class ControlSocketTest : public ::testing::Test {
  protected:
    // bridge is built from table and events, and control from bridge. The members are declared in
    // that order, which makes the initializer order valid.
    ControlSocketTest() : bridge(table, events), control(bridge) {
        // echo returns its text argument, which lets a test spot which request an answer belongs
        // to.
        table.add("echo", {{"value", ArgType::Text}},
                  [](const CommandArgs& args, const CallContext&) {
                      return CommandAnswer::success(args.text("value"));
                  });
        table.add("big", {}, [](const CommandArgs&, const CallContext&) {
            // Each big answer is 2 MiB of 'A', so a few unread answers are enough to test how much
            // the server will hold.
            return CommandAnswer::success(std::string(2 * 1024 * 1024, 'A'));
        });
    }
    // Every test puts its socket file in this folder, so an invalid folder makes every path
    // meaningless.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    QString path() const { return folder.path() + "/control.sock"; }

    // Sends the lines at once and reads `count` answer lines.
    std::vector<std::string> exchange(const std::vector<std::string>& lines, size_t count) {
        // A new client per exchange, closed when it goes out of scope once the answers are read.
        QLocalSocket client;
        client.connectToServer(path());
        EXPECT_TRUE(client.waitForConnected(2000));
        std::string request;
        // All lines go in one write, so the server may get several requests in a single read and
        // must still answer each in turn.
        for (const std::string& line : lines) request += line + "\n";
        client.write(request.data(), qint64(request.size()));
        std::vector<std::string> answers;
        // Reads whole lines as they arrive until count answers are in or 5 s pass. On timeout the
        // partial list is returned and the caller's size check fails.
        const bool complete = QTest::qWaitFor(
            [&] {
                while (client.canReadLine())
                    answers.push_back(client.readLine().trimmed().toStdString());
                return answers.size() >= count;
            },
            5000);
        EXPECT_TRUE(complete) << "got " << answers.size() << " of " << count;
        return answers;
    }

    QTemporaryDir folder;
    CommandTable table;
    EventBus events;
    ShellBridge bridge;
    ControlSocket control;
};

TEST_F(ControlSocketTest, answersComeBackInTheOrderOfTheLines) {
    ASSERT_TRUE(control.listen(path()));
    // One request of each kind of failure, placed between two successes, to show that an error
    // answer neither reorders nor swallows the lines after it.
    const auto answers = exchange(
        {
            R"({"window":"main","command":"echo","args":{"value":"first"}})",
            R"(not json)",
            R"({"window":"nowhere","command":"echo"})",
            R"({"window":"main","command":"echo","args":{"value":"fourth"}})",
            R"({"window":"main"})",
            R"({"window":"main","state":"none"})",
        },
        6);
    ASSERT_EQ(answers.size(), 6u);
    EXPECT_EQ(answers[0], R"({"ok":true,"result":"first"})");
    // Only the failure flag is checked for bad JSON, so the parser's wording may change.
    EXPECT_NE(answers[1].find(R"("ok":false)"), std::string::npos) << answers[1];
    // A known command aimed at an unknown window fails on the window.
    EXPECT_EQ(answers[2], R"({"ok":false,"error":"Unknown window: nowhere"})");
    EXPECT_EQ(answers[3], R"({"ok":true,"result":"fourth"})");
    // A request with a window but neither command nor state is answered with this message.
    EXPECT_EQ(answers[4], R"({"ok":false,"error":"Request names no command"})");
    // A request carrying state instead of command fails when no state has that name.
    EXPECT_EQ(answers[5], R"({"ok":false,"error":"No state named none"})");
}

TEST_F(ControlSocketTest, moreKindsOfRequestCanBeAddedAndKeepTheOrder) {
    // A handler registered for the key "probe" receives the whole request and answers through the
    // reply callback. It is added before listen.
    control.addRequestHandler("probe", [](const json::Value& request, ControlSocket::Reply reply) {
        reply(CommandAnswer::success("probe:" + request["probe"].asString()));
    });
    ASSERT_TRUE(control.listen(path()));
    const auto answers = exchange(
        {R"({"window":"main","command":"echo","args":{"value":"a"}})", R"({"probe":"get"})"}, 2);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], R"({"ok":true,"result":"a"})");
    EXPECT_EQ(answers[1], R"({"ok":true,"result":"probe:get"})");
}

// The three request lines carry bytes that are not valid UTF-8, and the errors echo parts of the
// request back.
TEST_F(ControlSocketTest, answersAreValidUtf8EvenWhenTheyEchoBadRequestBytes) {
    ASSERT_TRUE(control.listen(path()));
    const auto answers = exchange({"{\"window\":\"main\",\"command\":\"list_\xFF\"}",
                                   "{\"window\":\"ma\xC3\",\"command\":\"echo\"}",
                                   "{\"window\":\"main\",\"state\":\"\xED\xA0\x80\"}"},
                                  3);
    ASSERT_EQ(answers.size(), 3u);
    for (const std::string& answer : answers) {
        // validUtf8 leaving the answer unchanged shows the answer was already valid, and parse
        // shows it is still well-formed JSON.
        EXPECT_EQ(validUtf8(answer), answer);
        EXPECT_TRUE(json::parse(answer)) << answer;
    }
    // The bad byte from the command name comes back replaced by the sequence shown here, inside
    // the usual error text.
    EXPECT_EQ(answers[0], "{\"ok\":false,\"error\":\"Unknown command: list_\xEF\xBF\xBD\"}");
}

// A regular file and a symlink to it both already occupy the path listen is given.
TEST_F(ControlSocketTest, refusesAPathThatNamesSomethingElseAndLeavesItAlone) {
    const QString file = folder.path() + "/notes.txt";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("precious");
    }
    const QString link = folder.path() + "/link";
    // The symlink checks that listen does not follow or replace a link that points at a
    // non-socket.
    ASSERT_TRUE(QFile::link(file, link));
    for (const QString& taken : {file, link}) {
        // Each refusal gives an error naming the path as not a socket, and the file keeps its
        // contents.
        EXPECT_FALSE(control.listen(taken));
        EXPECT_NE(control.errorString().indexOf("is not a socket"), -1)
            << control.errorString().toStdString();
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "precious");
    }
    // The link itself is not removed either.
    EXPECT_TRUE(QFile::exists(link));
}

TEST_F(ControlSocketTest, aSocketLeftBehindIsReplaced) {
    {
        // The earlier server's destructor removes its socket file, so the path is free again after
        // this block.
        ControlSocket earlier(bridge);
        ASSERT_TRUE(earlier.listen(path()));
    }
    // Closing removes the file; a crashed program leaves it: make one.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Zero-initialising the address leaves a NUL after the copied path, which bind needs to read
    // it as a file name.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray p = path().toLocal8Bit();
    std::memcpy(address.sun_path, p.constData(), size_t(p.size()));
    // bind creates the socket file. Closing without unlinking leaves it on disk with no one
    // listening.
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    // listen must see that the leftover is a socket with no server behind it, remove it and bind
    // afresh.
    EXPECT_TRUE(control.listen(path())) << control.errorString().toStdString();
}

// A client that asks and never reads: the program must not hold its answers forever.
TEST_F(ControlSocketTest, aClientThatDoesNotReadItsAnswersIsDropped) {
    ASSERT_TRUE(control.listen(path()));
    // A raw nonblocking socket, so the test itself never reads and never blocks.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray p = path().toLocal8Bit();
    std::memcpy(address.sun_path, p.constData(), size_t(p.size()));
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    std::string requests;
    // 50 requests for 2 MiB each: 50 × 2,097,152 = 104,857,600 bytes of answers the client will
    // never read.
    for (int i = 0; i < 50; ++i)
        requests += R"({"window":"main","command":"big"})"
                    "\n";
    // The requests are small enough to go in one write on a fresh connection.
    ASSERT_EQ(::write(fd, requests.data(), requests.size()), ssize_t(requests.size()));

    const bool dropped = QTest::qWaitFor(
        [&] {
            // poll with a zero timeout only asks whether the server has closed its end yet. It is
            // repeated until that happens or 10 s pass.
            pollfd watch{fd, POLLRDHUP, 0};
            return ::poll(&watch, 1, 0) > 0 && (watch.revents & (POLLRDHUP | POLLHUP));
        },
        10000);
    ::close(fd);
    EXPECT_TRUE(dropped) << "100 MB of answers waited for a client that never reads";
}

// Opens a raw nonblocking client, or returns -1 with the descriptor already closed if the connect
// fails.
int connectTo(const QString& socketPath) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray p = socketPath.toLocal8Bit();
    std::memcpy(address.sun_path, p.constData(), size_t(p.size()));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True once the server has shut down or reset the connection. POLLERR also counts, since a dropped
// peer may surface as an error.
bool hungUp(int fd) {
    pollfd watch{fd, POLLRDHUP, 0};
    return ::poll(&watch, 1, 0) > 0 && (watch.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

// Reads one answer line from a raw client, serving the program's events meanwhile.
std::string answerLineOn(int fd) {
    std::string got;
    (void)QTest::qWaitFor(
        [&] {
            char buffer[4096];
            // On a nonblocking socket with nothing to read, recv returns -1 and the loop simply
            // tries again after the events are served.
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n > 0) got.append(buffer, size_t(n));
            // Stops at the first newline. Any bytes that came in the same recv after it are
            // returned too.
            return got.find('\n') != std::string::npos;
        },
        5000);
    // On a 5 s timeout the partial text is returned, and the caller's equality check fails on it.
    return got;
}

// With every descriptor in use the listening socket cannot take a connection; it must
// neither close nor lose its file, and must take the connection once it can.
TEST_F(ControlSocketTest, runningOutOfDescriptorsKeepsTheSocketAndItsWaitingConnection) {
    std::vector<std::string> warnings;
    // The second constructor argument collects the server's warning lines, which is how the test
    // sees the shortage and the recovery.
    ControlSocket limited(bridge, [&](const std::string& line) { warnings.push_back(line); });
    ASSERT_TRUE(limited.listen(path()));
    // The client connects before the limit is lowered, so its connection waits in the listen
    // backlog to be accepted.
    const int client = connectTo(path());
    ASSERT_GE(client, 0);

    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    // Counts this process's open descriptors, to set a soft limit only a little above them.
    std::size_t open = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++open;
    rlimit low = before;
    // Never raises the limit: min keeps the current soft limit if it is already lower than open +
    // 32.
    low.rlim_cur = std::min<rlim_t>(before.rlim_cur, open + 32);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> taken;
    // dup the client until it fails, so that no descriptor is left for accept.
    for (int fd; (fd = ::dup(client)) >= 0;) taken.push_back(fd);
    // Waits three retry periods, so the server tries accept several times while every descriptor
    // is taken.
    QTest::qWait(3 * SocketListener::kRetryMs);
    // Checked before anything is freed: the socket file must survive the failed accepts.
    const bool fileKept = QFileInfo::exists(path());
    // Frees the duplicates and restores the limit before any assertion can return, so later tests
    // get their descriptors back.
    for (int fd : taken) ::close(fd);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);

    EXPECT_TRUE(fileKept);
    ASSERT_FALSE(warnings.empty());
    // The first warning carries the system's text for running out of descriptors.
    EXPECT_NE(warnings.front().find("Too many open files"), std::string::npos) << warnings.front();
    const std::string request = R"({"window":"main","command":"echo","args":{"value":"later"}})"
                                "\n";
    ASSERT_EQ(::send(client, request.data(), request.size(), MSG_NOSIGNAL),
              ssize_t(request.size()));
    // The waiting connection is accepted once descriptors are free again, and it is served like
    // any other.
    EXPECT_EQ(answerLineOn(client), "{\"ok\":true,\"result\":\"later\"}\n");
    ::close(client);
    // Exactly two warnings: a retry that keeps failing must not add a line per attempt.
    EXPECT_EQ(warnings.size(), 2u) << "once short of descriptors, once recovered";
}

// Each client stays under its own limit; together they may not hold more than the cap.
TEST_F(ControlSocketTest, allClientsTogetherHoldNoMoreThanTheCommonLimit) {
    ControlSocket::Limits limits;
    // Each client may hold up to 4 MiB, so no single client is over its own limit in this test.
    limits.requestBytes = 4 * 1024 * 1024;
    // All clients together may hold 2 MiB, that is 2,097,152 bytes.
    limits.allClientsBytes = 2 * 1024 * 1024;
    ControlSocket capped(bridge, nullptr, limits);
    ASSERT_TRUE(capped.listen(path()));
    // 900 KiB = 921,600 bytes per client without a newline, so the server must buffer it all. Two
    // clients hold 1,843,200, under the cap. Three hold 2,764,800, over it, so exactly one must be
    // dropped.
    constexpr size_t kEach = 900 * 1024;  // a line that never ends
    std::vector<int> clients;
    std::vector<size_t> sent(3, 0);
    for (int i = 0; i < 3; ++i) clients.push_back(connectTo(path()));
    // Sends in 16 KiB pieces so all three clients fill up side by side.
    const std::string chunk(16 * 1024, 'x');
    const auto dropped = [&] {
        return std::count_if(clients.begin(), clients.end(), [](int fd) { return hungUp(fd); });
    };
    (void)QTest::qWaitFor(
        [&] {
            bool done = true;
            for (size_t i = 0; i < clients.size(); ++i) {
                // A client is finished once it has sent its 900 KiB or been dropped. A dropped
                // client's unsent bytes are never sent.
                if (sent[i] >= kEach || hungUp(clients[i])) continue;
                done = false;
                // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE,
                // which would end the test process.
                const ssize_t n = ::send(clients[i], chunk.data(),
                                         std::min(chunk.size(), kEach - sent[i]), MSG_NOSIGNAL);
                if (n > 0) sent[i] += size_t(n);
            }
            return done;
        },
        10000);
    // Gives the server a moment to act on the last bytes before counting.
    QTest::qWait(100);
    EXPECT_EQ(dropped(), 1) << "2.7 MB held by three clients under a 2 MB cap";
    for (int fd : clients) ::close(fd);

    // After the old clients close, their buffered bytes are released, so a new client must be
    // served normally.
    const int fresh = connectTo(path());
    const std::string request = R"({"window":"main","command":"echo","args":{"value":"fine"}})"
                                "\n";
    ASSERT_EQ(::send(fresh, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
    EXPECT_EQ(answerLineOn(fresh), "{\"ok\":true,\"result\":\"fine\"}\n");
    ::close(fresh);
}

}  // namespace
}  // namespace kb::shell
