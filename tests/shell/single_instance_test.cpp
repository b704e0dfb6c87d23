/*
 * Tests the single-instance guard. The first guard that acquires the name becomes Primary and
 * serves a local socket. A second guard with the same name, started on another thread, hands its
 * arguments to the first, which emits them through its secondLaunch signal. The fixture points
 * XDG_RUNTIME_DIR at a fresh temporary folder for each test and restores it afterwards. The last
 * two tests lower RLIMIT_NOFILE until Qt closes the server, and then check that the guard listens
 * again once descriptors are free.
 */
#include "shell/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

namespace kb::shell {
namespace {

using namespace std::chrono_literals;

// Each test gets its own runtime folder, so its lock and socket are its own.
class SingleInstanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(runtime.isValid());
        // Owner-only access matches the mode the XDG Base Directory spec requires of a runtime
        // folder.
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Saved here so TearDown can put the caller's value back once the test ends.
        previous = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", previous); }

    // The tests expect the guard to listen at this path, and raw clients below connect to it
    // directly.
    QString socketPath() const { return runtime.path() + "/com.kestrelbay.test.sock"; }

    // A second launch on its own thread, as another process would be; the main thread
    // keeps serving the first instance meanwhile.
    SingleInstanceGuard::Outcome secondLaunch(const QStringList& arguments) {
        // Atomic because the launch thread writes it while the main thread polls it.
        std::atomic<bool> done{false};
        SingleInstanceGuard::Outcome outcome = SingleInstanceGuard::Outcome::Failed;
        std::unique_ptr<QThread> launch(QThread::create([&] {
            SingleInstanceGuard second("com.kestrelbay.test");
            outcome = second.acquire(arguments, "/");
            done = true;
        }));
        launch->start();
        // qWaitFor keeps the main thread's event loop running, so the first guard can accept and
        // read the hand-over; blocking in wait() alone would leave it unserved. The check is
        // EXPECT, not ASSERT, so the thread is still joined below.
        const bool finished = QTest::qWaitFor([&] { return done.load(); }, 15000);
        // Joining before returning keeps the lambda's references to done and outcome valid, and
        // makes the write to outcome visible here.
        launch->wait();
        EXPECT_TRUE(finished);
        return outcome;
    }

    QTemporaryDir runtime;
    QByteArray previous;
};

TEST_F(SingleInstanceTest, aSecondLaunchHandsItsArgumentsOver) {
    SingleInstanceGuard first("com.kestrelbay.test");
    ASSERT_EQ(first.acquire({"kestrelbay"}, "/"), SingleInstanceGuard::Outcome::Primary);
    QStringList received;
    // Connected after acquire(), but before any second launch can reach the server.
    QObject::connect(&first, &SingleInstanceGuard::secondLaunch,
                     [&](const QStringList& arguments, const QString&) { received = arguments; });
    EXPECT_EQ(secondLaunch({"kestrelbay", "--capture"}), SingleInstanceGuard::Outcome::HandedOver);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }, 5000));
    EXPECT_EQ(received, (QStringList{"kestrelbay", "--capture"}));
}

TEST_F(SingleInstanceTest, aHandOverConnectionThatSendsNothingIsClosed) {
    // The third argument is the idle time the test relies on: with 200 ms, the silent client below
    // should be disconnected well inside the 5 s wait.
    SingleInstanceGuard first("com.kestrelbay.test", nullptr, 200ms);
    ASSERT_EQ(first.acquire({"kestrelbay"}, "/"), SingleInstanceGuard::Outcome::Primary);
    QLocalSocket idle;
    idle.connectToServer(socketPath());
    ASSERT_TRUE(idle.waitForConnected(2000));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return idle.state() == QLocalSocket::UnconnectedState; }, 5000));
}

// Counts this process's open descriptors on Linux, so the limits below can be set a fixed margin
// above current use.
int openDescriptors() {
    return int(QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

// Idle connections use up the descriptors, accepting the next one fails and Qt closes
// the server, removing its socket file. Once descriptors are free again the instance
// must listen again, or every later launch fails.
TEST_F(SingleInstanceTest, theServerListensAgainAfterRunningOutOfDescriptors) {
    // A 1000 ms idle time keeps the idle clients open long enough for the descriptors to run out
    // before the guard drops them.
    SingleInstanceGuard first("com.kestrelbay.test", nullptr, 1000ms);
    ASSERT_EQ(first.acquire({"kestrelbay"}, "/"), SingleInstanceGuard::Outcome::Primary);

    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &original), 0);
    rlimit lowered = original;
    // There are 24 spare descriptors. Sixteen clients take 16 of them, and the server would need
    // 16 more for the accepted ends, so accepting fails before every client is served.
    lowered.rlim_cur = rlim_t(openDescriptors() + 24);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = socketPath().toLocal8Bit();
    // No terminator is copied: the zeroed address supplies it, provided the path is shorter than
    // sun_path.
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    std::vector<int> clients;
    for (int i = 0; i < 16; ++i) {
        // Non-blocking, so connect() returns even when the backlog is full. Its result is ignored,
        // and the loop stops once socket() itself hits the limit.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (fd < 0) break;
        clients.push_back(fd);
        (void)::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    }
    const bool closedByQt = QTest::qWaitFor([&] { return !first.isListening(); }, 5000);
    // The clients are closed and the limit restored before the assertion, so a failure cannot
    // leave the process starved for later tests.
    for (int fd : clients) ::close(fd);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &original), 0);
    ASSERT_TRUE(closedByQt) << "the descriptors did not run out";

    // This succeeds only if the guard listens again after the descriptors came back.
    EXPECT_EQ(secondLaunch({"kestrelbay"}), SingleInstanceGuard::Outcome::HandedOver);
    EXPECT_TRUE(first.isListening());
}

// The same when something else used the descriptors up: the server notices that its
// socket file went and tries again until it can listen.
TEST_F(SingleInstanceTest, theServerListensAgainOnceDescriptorsUsedElsewhereAreFree) {
    SingleInstanceGuard first("com.kestrelbay.test");
    ASSERT_EQ(first.acquire({"kestrelbay"}, "/"), SingleInstanceGuard::Outcome::Primary);

    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &original), 0);
    rlimit lowered = original;
    // There are only two spare descriptors. One goes to the client below, and the /dev/null loop
    // takes whatever remains, so the server's accept finds none.
    lowered.rlim_cur = rlim_t(openDescriptors() + 2);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = socketPath().toLocal8Bit();
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    (void)::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    std::vector<int> used;
    // Opens until open() fails at the lowered limit.
    for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) used.push_back(fd);
    const bool closedByQt = QTest::qWaitFor([&] { return !first.isListening(); }, 5000);
    for (int fd : used) ::close(fd);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &original), 0);
    ::close(client);
    ASSERT_TRUE(closedByQt) << "the descriptors did not run out";

    // Here the guard must relisten on its own, polled before any second launch prods it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isListening(); }, 5000));
    EXPECT_EQ(secondLaunch({"kestrelbay"}), SingleInstanceGuard::Outcome::HandedOver);
}

}  // namespace
}  // namespace kb::shell
