// The credential store against a real Secret Service. run_with_secret_service.sh starts
// a private D-Bus session, with gnome-keyring (unlocked) or with no Secret Service at all.
#include "services/linux/secret_service_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "kestrelbay/build_config.h"

namespace kb::services {
namespace {

using namespace std::chrono_literals;
using ::testing::StartsWith;

// Leading and trailing spaces, a tab and escaped non-ASCII bytes: a store that trimmed, re-encoded
// or cut the token would fail the exact comparisons below.
const std::string kToken = " kb_live_\xc3\xa9t\xc3\xa9\t token ";
// Every failure to reach the service begins with this text; the tests compare only the start and
// leave whatever follows free.
const std::string kUnreachable = "Could not reach the desktop keyring (Secret Service): ";

// Runs what GLib has queued for the program's main loop, as Qt's event loop does in the
// program; a connection that ends the process when it closes does so from there.
void runMainLoopFor(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        // Passing FALSE keeps g_main_context_iteration from blocking, so this drains every ready
        // source and then sleeps 10 ms, and a quiet context cannot stretch the span much past its
        // end.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(10ms);
    }
}

// A fresh store under the application's own identifier. Several tests build a second one so that a
// value read back must come from the keyring and not from the object that wrote it.
SecretServiceStore appStore() {
    return SecretServiceStore({std::string(config::kAppId)});
}

// What another client of the keyring finds under the application identifier.
std::string lookUpWithSecretTool() {
    // timeout ends a secret-tool that hangs after 10 seconds, so the test fails instead of
    // stalling.
    const std::string command =
        "timeout 10 secret-tool lookup application " + std::string(config::kAppId);
    FILE* pipe = ::popen(command.c_str(), "r");
    // The sentinel can never match a token, so a failed popen shows up as a mismatch rather than
    // as an empty lookup.
    if (!pipe) return "<popen failed>";
    std::string out;
    char buffer[256];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
    // The whole output is compared with kToken, so the stored bytes must come back exactly, with
    // nothing trimmed or appended.
    return out;
}

TEST(SecretServiceKeyring, KeepsTheTokenExactlyAndForgetsItOnClear) {
    // Starts from an empty keyring: a read before any write must succeed and carry no value,
    // rather than fail.
    SecretServiceStore store = appStore();
    auto none = store.read();
    ASSERT_TRUE(none.ok()) << none.error();
    EXPECT_FALSE(none->has_value());

    // The second write must replace the first item, not add another beside it, or the lookups
    // below would not agree.
    ASSERT_TRUE(store.write("first").ok());
    Status written = store.write(kToken);
    ASSERT_TRUE(written.ok()) << written.error();
    // A new store reads the value, so it can only have come from the keyring.
    auto read = appStore().read();
    ASSERT_TRUE(read.ok()) << read.error();
    ASSERT_TRUE(read->has_value());
    EXPECT_EQ(**read, kToken);
    EXPECT_EQ(lookUpWithSecretTool(), kToken);

    // Two rounds: removing an item that is already gone must still succeed, and each read after it
    // gives no value.
    for (int round = 0; round < 2; ++round) {
        Status removed = store.remove();
        ASSERT_TRUE(removed.ok()) << removed.error();
        auto after = store.read();
        ASSERT_TRUE(after.ok()) << after.error();
        EXPECT_FALSE(after->has_value());
    }
}

TEST(SecretServiceKeyring, KeepsOneItemPerApplication) {
    SecretServiceStore ours = appStore();
    // The two stores differ only in their identifier, so neither may overwrite or remove the
    // other's item.
    SecretServiceStore other({"org.example.other"});
    ASSERT_TRUE(ours.write("ours").ok());
    ASSERT_TRUE(other.write("theirs").ok());
    auto read = ours.read();
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read->value_or(""), "ours");
    // Removing the other application's item must leave this one in place.
    ASSERT_TRUE(other.remove().ok());
    EXPECT_EQ(ours.read()->value_or(""), "ours");
    ASSERT_TRUE(ours.remove().ok());
}

TEST(SecretServiceKeyring, RefusesAnOversizedTokenClearlyAndKeepsTheOneBefore) {
    SecretServiceStore store = appStore();
    ASSERT_TRUE(store.write(kToken).ok());
    // One byte past the limit, and 64 MiB: both sizes must be refused with the same message.
    for (const std::size_t size : {kMaxSecretBytes + 1, std::size_t{64} << 20}) {
        SCOPED_TRACE(size);
        Status written = store.write(std::string(size, 'x'));
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(written.error(), "The API token is too long to keep (at most 65536 bytes)");
        // Lets any queued work left over from the refused write run before the read, so that a
        // late effect of it would show in the value read back.
        runMainLoopFor(200ms);
        auto read = store.read();
        ASSERT_TRUE(read.ok()) << read.error();
        EXPECT_EQ(read->value_or(""), kToken);
    }
    // Exactly kMaxSecretBytes is accepted, so the limit is inclusive.
    const std::string largest(kMaxSecretBytes, 'y');
    Status written = store.write(largest);
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(appStore().read()->value_or(""), largest);
    ASSERT_TRUE(store.remove().ok());
}

// Locks the default collection the way a screen lock or the user would.
void lockDefaultCollection() {
    // Goes through libsecret directly rather than through the store, so the lock comes from
    // outside, as it would in use.
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    ASSERT_NE(service, nullptr) << (error ? error->message : "");
    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_NE(collection, nullptr) << (error ? error->message : "no default collection");
    // g_list_append on nullptr starts a one-element list. Only the list is freed here; the
    // collection is released on its own by g_object_unref.
    GList* objects = g_list_append(nullptr, collection);
    const gint locked = secret_service_lock_sync(service, objects, nullptr, nullptr, &error);
    g_list_free(objects);
    g_object_unref(collection);
    g_object_unref(service);
    // secret_service_lock_sync returns how many objects it locked, so 1 means the single default
    // collection.
    ASSERT_EQ(locked, 1) << (error ? error->message : "");
}

TEST(SecretServiceLockedKeyring, AnswersThatTheKeyringIsLockedInsteadOfWaitingForAnUnlock) {
    SecretServiceStore store = appStore();
    // The item is written while the collection is unlocked, so the failures that follow come from
    // the lock and not from a missing item.
    ASSERT_TRUE(store.write(kToken).ok());
    lockDefaultCollection();

    // All three operations must fail with this same message at once. A store that waited for an
    // unlock would block here instead.
    const std::string locked = "The desktop keyring is locked; unlock it and try again";
    auto read = store.read();
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), locked);
    Status written = store.write("new");
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), locked);
    Status removed = store.remove();
    ASSERT_FALSE(removed.ok());
    EXPECT_EQ(removed.error(), locked);
}

// The process id of the bus daemon behind DBUS_SESSION_BUS_ADDRESS, asked over a
// connection of the test's own; 0 when it cannot be found.
pid_t sessionBusProcess() {
    // Builds its own connection rather than using the shared session bus, so closing it afterwards
    // touches no other user of the bus, the store included.
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!address) {
        g_error_free(error);
        return 0;
    }
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    if (!connection) {
        g_error_free(error);
        return 0;
    }
    guint32 pid = 0;
    // Asking the bus for the process of its own name, org.freedesktop.DBus, gives the daemon's
    // pid. The call waits at most 5000 ms.
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetConnectionUnixProcessID", g_variant_new("(s)", "org.freedesktop.DBus"),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    // If the call fails, pid stays 0, which the caller treats as not found.
    if (reply) {
        g_variant_get(reply, "(u)", &pid);
        g_variant_unref(reply);
    } else {
        g_error_free(error);
    }
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    return static_cast<pid_t>(pid);
}

// Answers true only when some connection owns org.freedesktop.secrets on the current session bus.
// Any failure to connect or to call answers false. Each call opens a new connection, so it follows
// the current value of DBUS_SESSION_BUS_ADDRESS.
bool secretServiceOnTheBus() {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!address) {
        g_error_free(error);
        return false;
    }
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    if (!connection) {
        g_error_free(error);
        return false;
    }
    gboolean owned = FALSE;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    } else {
        g_error_free(error);
    }
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    return owned;
}

// Polls every 20 ms until condition holds. It returns true at once if the condition already holds,
// and false only after the limit has passed with it still false.
template <class Condition>
bool waitFor(Condition condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// A second session bus with an unlocked gnome-keyring on it, made the session bus of
// this process; both end with the object (and with the test process, should it die).
class NextSession {
  public:
    // Each early return leaves ready_ false, which the test checks instead of failing inside the
    // constructor.
    NextSession() {
        int fds[2];
        if (pipe(fds) != 0) return;
        bus_ = fork();
        if (bus_ == 0) {
            // The child gets SIGTERM when the test process dies, so the daemon does not outlive
            // it.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            // --print-address=3 makes the daemon write its address to fd 3, so the pipe's write
            // end is duplicated there before exec.
            dup2(fds[1], 3);
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=3",
                   static_cast<char*>(nullptr));
            // Reached only if exec fails. _exit skips the atexit handlers and stdio buffers that
            // the child copied from the test process.
            _exit(127);
        }
        // The parent closes its copy of the write end, so the read below sees end of file if the
        // daemon dies without printing.
        close(fds[1]);
        std::string address;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') address += c;
        close(fds[0]);
        // An empty address means the daemon never started. The environment is then left as it was.
        if (address.empty()) return;
        if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) previous_ = old;
        // From here on, new session-bus connections use the second bus. The test relies on the
        // store's next connection picking it up.
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        // The password the first session's login keyring was made with.
        if (std::system("printf kestrelbay-test | gnome-keyring-daemon --unlock "
                        "--components=secrets >/dev/null 2>&1") != 0) {
            return;
        }
        // The wait covers the time gnome-keyring-daemon takes to claim the Secret Service name,
        // for up to 10 s.
        ready_ = waitFor(secretServiceOnTheBus, 10s);
    }
    ~NextSession() {
        // Killing and reaping the daemon ends the second bus. The environment then points back at
        // the address saved before the switch.
        if (bus_ > 0) {
            kill(bus_, SIGTERM);
            waitpid(bus_, nullptr, 0);
        }
        setenv("DBUS_SESSION_BUS_ADDRESS", previous_.c_str(), 1);
    }
    NextSession(const NextSession&) = delete;
    NextSession& operator=(const NextSession&) = delete;
    bool ready() const { return ready_; }

  private:
    // Pid of the forked dbus-daemon. It stays -1 if pipe fails, and a failed fork leaves it
    // negative, so the destructor only signals a real child.
    pid_t bus_ = -1;
    // DBUS_SESSION_BUS_ADDRESS as it was before the switch, put back by the destructor.
    std::string previous_;
    bool ready_ = false;
};

TEST(SecretServiceBusLoss, OutlivesTheSessionBusAndReachesTheNextOne) {
    SecretServiceStore store = appStore();
    ASSERT_TRUE(store.write("before").ok());

    // Kills the daemon of the current session bus, so the store's connection is cut out from under
    // it.
    const pid_t bus = sessionBusProcess();
    ASSERT_GT(bus, 0);
    ASSERT_EQ(kill(bus, SIGTERM), 0);
    // kill with signal 0 fails once the pid is gone, so this waits up to 10 s for the bus to end.
    ASSERT_TRUE(waitFor([bus] { return kill(bus, 0) != 0; }, 10s));
    // Time for the store's connection to see its end, where a connection that exits on
    // close would end this process.
    runMainLoopFor(500ms);

    // With no bus, reads and writes must fail with the unreachable prefix rather than hang or end
    // the process.
    auto lost = store.read();
    ASSERT_FALSE(lost.ok());
    EXPECT_THAT(lost.error(), StartsWith(kUnreachable));
    Status notWritten = store.write("while gone");
    ASSERT_FALSE(notWritten.ok());
    EXPECT_THAT(notWritten.error(), StartsWith(kUnreachable));

    // The store is not recreated: it must find the new bus by itself for this write to succeed.
    NextSession next;
    ASSERT_TRUE(next.ready()) << "no second session bus with a keyring";
    Status written = store.write("after");
    ASSERT_TRUE(written.ok()) << written.error();
    auto read = store.read();
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read->value_or(""), "after");
    // Gives any late main-loop work from the dead connection one more chance to run, and to end
    // the process, before the second session is torn down.
    runMainLoopFor(200ms);
}

// Runs where no Secret Service exists. Each operation must fail rather than report an empty
// keyring.
TEST(NoSecretService, EveryOperationFailsWithAClearMessage) {
    SecretServiceStore store = appStore();
    auto read = store.read();
    ASSERT_FALSE(read.ok());
    Status written = store.write(kToken);
    ASSERT_FALSE(written.ok());
    Status removed = store.remove();
    ASSERT_FALSE(removed.ok());
    for (const std::string& message : {read.error(), written.error(), removed.error()}) {
        EXPECT_THAT(message, StartsWith(kUnreachable));
        // kb_live begins kToken after its leading space, so this finds any message that echoes the
        // token being written.
        EXPECT_EQ(message.find("kb_live"), std::string::npos) << message;
    }
}

}  // namespace
}  // namespace kb::services
