// Runs on a private session bus (dbus-run-session), where the test itself is the
// desktop's notification service.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QTest>
#include <QVariantMap>

#include "services/fakes/fake_process_launcher.h"
#include "shell/wayland/desktop_notification_control.h"

namespace kb::shell {
namespace {

// Holds the Notify arguments the tests check. The icon name and the timeout are not kept.
struct NotifyCall {
    QString app;
    uint replaces = 0;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
};

// Stands in for the desktop notification service on the test bus. The class info gives its slots
// and signals the standard interface name, so they are exported as that interface's methods and
// signals.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    std::vector<NotifyCall> calls;
    std::vector<uint> closed;
    // Ids are made by pre-increment, so the first new notification gets 42, the id every test
    // below expects.
    uint nextId = 41;

  public slots:
    uint Notify(const QString& app, uint replaces, const QString&, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int) {
        calls.push_back({app, replaces, summary, body, actions, hints});
        // When a replaces id is given it is returned unchanged, so showing again keeps id 42.
        return replaces ? replaces : ++nextId;
    }
    void CloseNotification(uint id) { closed.push_back(id); }
    // Offers actions and body, so the control has a service that accepts buttons and body text.
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }

  signals:
    // Never emitted by the fake itself. The tests emit it to act as a click on a notification
    // button.
    void ActionInvoked(uint id, const QString& action);
    void NotificationClosed(uint id, uint reason);
};

class DesktopNotificationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A separate named connection, through which the fake owns the service name on the session
        // bus.
        server_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                QStringLiteral("fake-notifications"));
        ASSERT_TRUE(server_.isConnected()) << "no session bus: run under dbus-run-session";
        // The standard object path, exporting every slot as a method and every signal.
        ASSERT_TRUE(server_.registerObject(
            QStringLiteral("/org/freedesktop/Notifications"), &fake_,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(server_.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }
    // Gives back the name and path and closes the named connection, so the next test can register
    // them again.
    void TearDown() override {
        server_.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        server_.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
    }

    // Stores the card in card_. The control's getter reads card_ on every call, so the test sees
    // the card from the moment the control asks for it.
    std::unique_ptr<DesktopNotificationControl> control(std::optional<json::Value> card) {
        card_ = std::move(card);
        // launcher_ records every program the control starts. The Wayland clipboard choice is why
        // copy runs wl-copy below.
        return std::make_unique<DesktopNotificationControl>([this] { return card_; }, &launcher_,
                                                            services::ClipboardTools::Wayland);
    }
    // Builds the card object with the fields shown, title, copyValue and hasOpen, in that order.
    static json::Value card(bool shown, std::string title, std::string copyValue, bool hasOpen) {
        json::Value::Object o;
        o.push_back({"shown", shown});
        o.push_back({"title", std::move(title)});
        o.push_back({"copyValue", std::move(copyValue)});
        o.push_back({"hasOpen", hasOpen});
        return json::Value(std::move(o));
    }
    // The control knows the service's id once Notify has been answered.
    void invoke(uint id, const char* action) {
        // The first wait lets the control receive Notify's reply, so it knows id 42 before the
        // action arrives.
        QTest::qWait(100);
        emit fake_.ActionInvoked(id, QString::fromUtf8(action));
        // The second wait lets the signal reach the control and any launch finish before the
        // caller asserts.
        QTest::qWait(100);
    }

    // A placeholder that SetUp replaces with the named connection.
    QDBusConnection server_{QString()};
    FakeNotifications fake_;
    services::FakeProcessLauncher launcher_;
    std::optional<json::Value> card_;
};

TEST_F(DesktopNotificationTest, TheCardBecomesANotificationWithCopyLinkAndOpen) {
    auto c = control(card(true, "shot.png", "https://share.example/s/abc", true));
    ASSERT_TRUE(c->show().ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake_.calls.size() == 1; }, 3000));
    const NotifyCall& call = fake_.calls[0];
    EXPECT_EQ(call.app, "Kestrelbay");
    EXPECT_EQ(call.replaces, 0u);
    EXPECT_EQ(call.summary, "Screenshot uploaded");
    // The body is the title, a newline, then the copy value.
    EXPECT_EQ(call.body, "shot.png\nhttps://share.example/s/abc");
    // Actions are key/label pairs: default opens the link, then copy and open each get a button.
    EXPECT_EQ(call.actions,
              (QStringList{"default", "Open link", "copy", "Copy link", "open", "Open"}));
    EXPECT_TRUE(call.hints.contains("desktop-entry"));
}

TEST_F(DesktopNotificationTest, WithoutAShareLinkItOffersCopyIdAndNoOpen) {
    auto c = control(card(true, "shot.png", "id-42", false));
    ASSERT_TRUE(c->show().ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake_.calls.size() == 1; }, 3000));
    // Without hasOpen there is no default and no open action, and the copy button is labelled for
    // an id.
    EXPECT_EQ(fake_.calls[0].actions, (QStringList{"copy", "Copy ID"}));
}

TEST_F(DesktopNotificationTest, ShowingAgainReplacesTheNotificationAndHidingClosesIt) {
    auto c = control(card(true, "shot.png", "id-42", false));
    ASSERT_TRUE(c->show().ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake_.calls.size() == 1; }, 3000));
    // Each wait after a show or hide lets the reply or call go through before the next step, so
    // the second show already knows id 42.
    QTest::qWait(100);
    ASSERT_TRUE(c->show().ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake_.calls.size() == 2; }, 3000));
    // Showing again passes the known id as replaces, so the service updates the notification in
    // place instead of adding one.
    EXPECT_EQ(fake_.calls[1].replaces, 42u);
    QTest::qWait(100);
    ASSERT_TRUE(c->hide().ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake_.closed.size() == 1; }, 3000));
    EXPECT_EQ(fake_.closed[0], 42u);
}

TEST_F(DesktopNotificationTest, AHideBeforeTheServiceAnsweredClosesItOnceNamed) {
    auto c = control(card(true, "shot.png", "id-42", false));
    ASSERT_TRUE(c->show().ok());
    // The hide comes before Notify has been answered. The control must send the close once the id
    // is known.
    ASSERT_TRUE(c->hide().ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake_.closed.size() == 1; }, 3000));
    EXPECT_EQ(fake_.closed[0], 42u);
}

TEST_F(DesktopNotificationTest, NothingIsSentWhileTheViewShowsNoCard) {
    // No card at all, and a card with shown false: in neither case does show send a notification.
    for (const std::optional<json::Value>& state :
         {std::optional<json::Value>(), std::optional(card(false, "", "", false))}) {
        auto c = control(state);
        ASSERT_TRUE(c->show().ok());
    }
    QTest::qWait(300);
    EXPECT_TRUE(fake_.calls.empty());
}

TEST_F(DesktopNotificationTest, TheActionsCopyTheValueAndOpenTheLink) {
    auto c = control(card(true, "shot.png", "https://share.example/s/abc", true));
    ASSERT_TRUE(c->show().ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake_.calls.size() == 1; }, 3000));
    // copy runs wl-copy with the value on its input, and open runs xdg-open with the link as its
    // argument.
    invoke(42, "copy");
    invoke(42, "open");
    // Id 7 was never returned by Notify, so this action is not acted on, which is why only two
    // launches follow.
    invoke(7, "copy");  // another program's notification
    ASSERT_EQ(launcher_.launches().size(), 2u);
    EXPECT_EQ(launcher_.launches()[0].call, (services::ProgramCall{"wl-copy", {}}));
    EXPECT_EQ(launcher_.launches()[0].input, "https://share.example/s/abc");
    EXPECT_EQ(launcher_.launches()[1].call,
              (services::ProgramCall{"xdg-open", {"https://share.example/s/abc"}}));
}

TEST_F(DesktopNotificationTest, AnIdThatIsNoLinkIsNeverOpened) {
    // The value looks like a URI, but hasOpen is false.
    auto c = control(card(true, "shot.png", "file:///etc/passwd", false));
    ASSERT_TRUE(c->show().ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake_.calls.size() == 1; }, 3000));
    invoke(42, "open");
    invoke(42, "default");
    // Neither open nor default starts anything when the card has no open action.
    EXPECT_TRUE(launcher_.launches().empty());
}

}  // namespace
}  // namespace kb::shell

#include "desktop_notification_test.moc"
