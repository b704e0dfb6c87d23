// Runs on a private session bus that starts nothing on demand, where the test itself is
// the desktop portal (fake_portal.h).
#include "shell/wayland/portal_global_shortcuts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QTest>
#include <QTimer>

#include "fake_portal.h"

namespace kb::shell {
namespace {

// One shortcut as the portal lists or binds it: an id and its property map, carried on D-Bus as a
// structure of a string and a dictionary.
struct ListedShortcut {
    QString id;
    QVariantMap properties;
};

// Writes the fields in the same order the >> operator reads them; the two must agree for values to
// survive a round trip.
QDBusArgument& operator<<(QDBusArgument& argument, const ListedShortcut& entry) {
    argument.beginStructure();
    argument << entry.id << entry.properties;
    argument.endStructure();
    return argument;
}

// Reads what the << operator writes, also used to decode the list offered to BindShortcuts.
const QDBusArgument& operator>>(const QDBusArgument& argument, ListedShortcut& entry) {
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.endStructure();
    return argument;
}

}  // namespace
}  // namespace kb::shell

// Lets QVariant hold the type, which qDBusRegisterMetaType in SetUp requires.
Q_DECLARE_METATYPE(kb::shell::ListedShortcut)

namespace kb::shell {
namespace {

using ::testing::ElementsAre;
using testing::FakePortal;
using ::testing::HasSubstr;

// The interface name is also the key in portal_.versions; erasing that entry stops the portal
// offering the interface.
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
// The session handle the fake portal hands back; activations count only when they carry this path.
const QString kSession = QStringLiteral("/org/freedesktop/portal/desktop/session/1_9/kb");
// Passed in as keyAdvice and expected back, word for word, as the only note whenever shortcuts
// cannot be had from the portal.
const std::string kAdvice = "bind a key to the command: kestrelbay --capture\n";

// Builds the ListShortcuts reply for the given ids, each with the same trigger description.
QList<ListedShortcut> listed(const QStringList& ids) {
    QList<ListedShortcut> list;
    for (const QString& id : ids) list.append({id, {{"trigger_description", "Print"}}});
    return list;
}

class PortalGlobalShortcutsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both the element type and the list type must be registered before any call marshals
        // them.
        qDBusRegisterMetaType<ListedShortcut>();
        qDBusRegisterMetaType<QList<ListedShortcut>>();
        ASSERT_TRUE(portal_.ready()) << "no private session bus: run under dbus-run-session";
        // Offers version 1 of the interface, then installs answers for the three calls the
        // shortcuts object makes in turn.
        portal_.versions[kShortcuts] = 1;
        answer("CreateSession", [](const FakePortal::Request&) {
            return QVariantMap{{"session_handle", kSession}};
        });
        // Reports whatever ids known_ holds when the call comes, none by default, so each test
        // decides whether shortcuts already exist.
        answer("ListShortcuts", [this](const FakePortal::Request&) {
            return QVariantMap{{"shortcuts", QVariant::fromValue(listed(known_))}};
        });
        // Echoes the offered shortcuts back as bound, as if the user accepted all of them.
        answer("BindShortcuts", [](const FakePortal::Request& r) {
            return QVariantMap{{"shortcuts", r.arguments.value(1)}};
        });
    }

    // The portal answers every call of `method` at once with code 0 and these results.
    void answer(const char* method, std::function<QVariantMap(const FakePortal::Request&)> results,
                uint code = 0) {
        // Replaces any earlier handler for the method, so a test can override the answers SetUp
        // installs.
        portal_.handlers[QString::fromUtf8(method)] = [this, results,
                                                       code](const FakePortal::Request& r) {
            // The reply is sent from a zero-delay timer, so it reaches the caller from the event
            // loop after its method call has returned.
            QTimer::singleShot(0, &portal_,
                               [this, r, results, code] { portal_.respond(r, code, results(r)); });
        };
    }
    // Builds a fresh shortcuts object, replacing any earlier one; answerLimit bounds each wait for
    // a portal reply, triggers are counted and notes collected for the assertions.
    void start(std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
        PortalShortcutOptions options;
        options.appId = QStringLiteral("app.kestrelbay.Kestrelbay");
        options.keyAdvice = kAdvice;
        options.answerLimit = limit;
        shortcuts_ = makePortalGlobalShortcuts(options);
        shortcuts_->start([this] { ++triggers_; },
                          [this](const std::string& line) { notes_.push_back(line); });
    }
    std::vector<QString> methods() const {
        std::vector<QString> out;
        for (const auto& r : portal_.requests) out.push_back(r.method);
        return out;
    }
    // Emits Activated toward the sender of the first recorded request, which is the shortcuts
    // object's connection; the arguments are session path, shortcut id, a fixed timestamp and
    // empty options.
    void activate(const QString& session, const QString& id) {
        portal_.signal(
            portal_.requests.front().sender, kShortcuts, QStringLiteral("Activated"),
            {QVariant::fromValue(QDBusObjectPath(session)), id, qulonglong(1234), QVariantMap()});
    }

    FakePortal portal_;
    QStringList known_;
    std::unique_ptr<DesktopShortcuts> shortcuts_;
    int triggers_ = 0;
    std::vector<std::string> notes_;
};

TEST_F(PortalGlobalShortcutsTest, WithoutTheInterfaceTheKeyAdviceIsSaidAndNothingIsAsked) {
    // Without its versions entry the interface is absent: the advice must be the only note and not
    // one request may be sent.
    portal_.versions.erase(kShortcuts);
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notes_.empty(); }, 5000));
    EXPECT_THAT(notes_, ElementsAre(kAdvice));
    EXPECT_TRUE(portal_.requests.empty());
}

TEST_F(PortalGlobalShortcutsTest, OnTheFirstRunTheFourShortcutsAreBoundOnceWithTheirKeys) {
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notes_.empty(); }, 5000));
    EXPECT_THAT(methods(), ElementsAre("CreateSession", "ListShortcuts", "BindShortcuts"));
    EXPECT_THAT(notes_.front(), HasSubstr("now the desktop's global shortcuts"));

    // The third request is BindShortcuts; its arguments are the session handle, the offered list
    // and the parent window.
    const FakePortal::Request& bind = portal_.requests[2];
    EXPECT_EQ(qdbus_cast<QDBusObjectPath>(bind.arguments.value(0)).path(), kSession);
    QList<ListedShortcut> offered;
    // Decodes the D-Bus array into ListedShortcut values through the >> operator above.
    bind.arguments.value(1).value<QDBusArgument>() >> offered;
    ASSERT_EQ(offered.size(), 4);
    EXPECT_EQ(offered[1].id, "capture-print-screen");
    EXPECT_EQ(offered[1].properties.value("preferred_trigger"), QVariant("Print"));
    EXPECT_EQ(offered[3].properties.value("description"),
              QVariant("Capture a screenshot (Ctrl+Shift+5)"));
    EXPECT_EQ(bind.arguments.value(2).toString(), QString()) << "no parent window";
}

TEST_F(PortalGlobalShortcutsTest, AnActivationOfOurSessionTriggersOneCapture) {
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notes_.empty(); }, 5000));
    activate(kSession, QStringLiteral("capture-ctrl-shift-5"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return triggers_ == 1; }, 3000));
    // Neither an activation from another session nor an unknown id from our own session may
    // trigger; the 200 ms wait gives such a stray trigger time to show.
    activate(QStringLiteral("/org/freedesktop/portal/desktop/session/1_9/other"),
             QStringLiteral("capture-ctrl-shift-5"));
    activate(kSession, QStringLiteral("someone-elses"));
    QTest::qWait(200);
    EXPECT_EQ(triggers_, 1);
}

TEST_F(PortalGlobalShortcutsTest, ShortcutsBoundOnAnEarlierRunAreTheUsersChoiceAndLeftAlone) {
    // All four ids already exist, so no BindShortcuts call is expected.
    known_ = {"capture-alt-shift-d", "capture-print-screen", "capture-ctrl-shift-numpad-5",
              "capture-ctrl-shift-5"};
    // The handle comes as an object path here, where SetUp gives a plain string, so both forms are
    // accepted.
    answer("CreateSession", [](const FakePortal::Request&) {
        return QVariantMap{{"session_handle", QVariant::fromValue(QDBusObjectPath(kSession))}};
    });
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notes_.empty(); }, 5000));
    EXPECT_THAT(methods(), ElementsAre("CreateSession", "ListShortcuts"));
    EXPECT_THAT(notes_.front(), HasSubstr("are the desktop's global shortcuts"));
    activate(kSession, QStringLiteral("capture-alt-shift-d"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return triggers_ == 1; }, 3000));
}

TEST_F(PortalGlobalShortcutsTest, ADeclinedOrSilentPortalLeavesTheKeyAdvice) {
    // Response code 1 with no results declines the bind, which leaves only the advice.
    answer(
        "BindShortcuts", [](const FakePortal::Request&) { return QVariantMap(); }, 1);
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notes_.empty(); }, 5000));
    EXPECT_THAT(notes_, ElementsAre(kAdvice));

    notes_.clear();
    portal_.requests.clear();
    // CreateSession is still recorded but never answered, so only the 300 ms answer limit ends the
    // wait.
    portal_.handlers.erase(QStringLiteral("CreateSession"));  // never answered
    // Replaces the first shortcuts object with a new one that starts over against the changed
    // portal.
    start(std::chrono::milliseconds(300));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notes_.empty(); }, 3000));
    EXPECT_THAT(notes_, ElementsAre(kAdvice));
    EXPECT_THAT(methods(), ElementsAre("CreateSession"));
}

}  // namespace
}  // namespace kb::shell
