/*
 * Tests the notification center, which shows upload notification cards and passes them between
 * views through a pending record kept in a shared LocalStore. Each test builds one center per
 * labelled fake shell client, all over one in-memory store, then checks the shown card, its hide
 * timer, the pending record and the window commands the fakes recorded. A delivering view writes
 * the record and asks its shell to show the notify window, while started views pick the record up
 * from the store and show it as a card. Timing rests on short hide and window delays and on waits
 * that run the Qt event loop.
 */
#include "views/common/cloud/notifications.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QTest>

#include "view_fakes.h"
#include "views/common/local_state.h"
#include "views/common/local_store.h"
#include "views/common/store_keys.h"

namespace kb::views::cloud {
namespace {

using namespace std::chrono_literals;
using testing::NativeFakes;

// Every record shares the title prefix, size and timestamp, so records differ only by the id and
// the optional link; tests read the id back as fallbackId.
UploadNotification record(const std::string& id, std::optional<std::string> link = {}) {
    return UploadNotification{"Shot " + id,    2048, "2026-03-07T09:05:02Z",
                              std::move(link), id,   std::nullopt};
}

class NotificationsTest : public ::testing::Test {
  protected:
    // Each call adds a new fake client under the label and keeps it in shells for the whole test,
    // since the center is given it by reference; the 50 ms window delay keeps window commands
    // quick.
    std::unique_ptr<NotificationCenter> center(const std::string& label,
                                               std::chrono::milliseconds hide = 600ms) {
        shells.push_back(fakes.client(label));
        auto made = std::make_unique<NotificationCenter>(*shells.back(), *store);
        made->setHideDelay(hide);
        made->setWindowDelay(50ms);
        return made;
    }
    // Window commands are recorded as "label command" strings, so this counts exact matches for
    // one view.
    int count(const std::string& entry) {
        return int(std::count(fakes.windowCommands.begin(), fakes.windowCommands.end(), entry));
    }
    // Commands not awaited reach the shell a moment later.
    bool counted(const std::string& entry, int times) {
        // Waits up to two seconds for an exact count, so a count that passes the target and stays
        // there fails too.
        return QTest::qWaitFor([&] { return count(entry) == times; }, 2000);
    }

    NativeFakes fakes;
    // Shared by every center of a test, which is how one view sees another's pending record.
    std::unique_ptr<LocalStore> store = LocalStore::inMemory();
    std::vector<std::unique_ptr<ShellClient>> shells;
};

// The capture view only writes the record and shows its shell's notify window; the card appears in
// the started main view, and no other shell gets a command.
TEST_F(NotificationsTest, aCaptureDeliveryReachesTheMainViewThenShowsTheNotifyWindow) {
    auto main = center("main");
    auto capture = center("capture");
    main->start();
    capture->start();
    QCoro::waitFor(capture->deliver(record("a", "https://k.test/s/a")));

    EXPECT_EQ(readPendingNotification(*store), record("a", "https://k.test/s/a"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->shown().has_value(); }, 2000));
    EXPECT_EQ(main->shownKey(), "2026-03-07T09:05:02Z:https://k.test/s/a");
    EXPECT_FALSE(capture->shown().has_value()) << "the capture face draws no card";
    EXPECT_EQ(fakes.windowCommands,
              std::vector<std::string>{"capture show_upload_notification_window"});
}

// The card and its timer are checked before the delivery task is awaited, so the main view shows
// it synchronously.
TEST_F(NotificationsTest, theMainViewShowsItsOwnDeliveryAtOnce) {
    auto main = center("main");
    auto delivering = main->deliver(record("a"));
    EXPECT_TRUE(main->shown().has_value());
    EXPECT_TRUE(main->hideTimer().isActive());
    QCoro::waitFor(std::move(delivering));
}

// The record is written before start, so start itself finds it; after the 300 ms delay the card,
// the record and the window all go.
TEST_F(NotificationsTest, theTimerClearsTheCardAndThePendingRecordAndHidesTheNotifyWindow) {
    auto notify = center("notify", 300ms);
    ASSERT_TRUE(writePendingNotification(*store, record("a")));
    notify->start();
    EXPECT_TRUE(notify->shown().has_value());
    EXPECT_TRUE(counted("notify show_upload_notification_window", 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notify->shown().has_value(); }, 2000));
    EXPECT_TRUE(notify->shownKey().empty());
    EXPECT_FALSE(store->get(keys::kPendingUploadNotification).has_value());
    EXPECT_TRUE(counted("notify hide_upload_notification_window", 1));
    QTest::qWait(400);
    EXPECT_FALSE(notify->shown().has_value()) << "a deleted record is not found again";
}

// The first card would end at 500 ms, but b was shown at 300 ms with a fresh 500 ms delay, so at
// 650 ms b is still there and ends near 800 ms.
TEST_F(NotificationsTest, aSecondNotificationReplacesTheCardAndRestartsTheFullDelay) {
    auto main = center("main", 500ms);
    main->show(record("a"));
    QTest::qWait(300);
    main->show(record("b"));
    EXPECT_EQ(main->shown()->fallbackId, "b");
    QTest::qWait(350);  // past the end of the first delay
    ASSERT_TRUE(main->shown().has_value());
    EXPECT_EQ(main->shown()->fallbackId, "b");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !main->shown().has_value(); }, 2000));
}

// A long delay keeps both cards up while only the notify view is dismissed.
TEST_F(NotificationsTest, dismissHidesTheNotifyWindowAndDeletesThePendingRecordButNotOtherCards) {
    auto main = center("main", 5000ms);
    auto notify = center("notify", 5000ms);
    main->start();
    notify->start();
    QCoro::waitFor(main->deliver(record("a")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notify->shown().has_value(); }, 2000));

    notify->dismiss();
    EXPECT_FALSE(notify->shown().has_value());
    EXPECT_FALSE(notify->hideTimer().isActive());
    EXPECT_TRUE(counted("notify hide_upload_notification_window", 1));
    EXPECT_FALSE(store->get(keys::kPendingUploadNotification).has_value());
    EXPECT_TRUE(main->shown().has_value());
    EXPECT_TRUE(main->hideTimer().isActive());
}

// A second upload whose record lands just before the first card's time is up, before the
// notify view's next look: the window must not go and come back, and the record must
// not be deleted with the old one.
TEST_F(NotificationsTest, aNewerRecordWaitingWhenTheTimeIsUpTakesTheCardsPlace) {
    // The same scenario runs for both labels; commands are cleared and record b removed at the end
    // of each pass so the next starts clean.
    for (const std::string label : {"notify", "main"}) {
        SCOPED_TRACE(label);
        fakes.windowCommands.clear();
        auto view = center(label, 200ms);
        view->show(record("a"));
        ASSERT_TRUE(writePendingNotification(*store, record("b")));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !view->shown() || view->shown()->fallbackId != "a"; }, 2000));
        // Raised only after a's 200 ms delay has ended, so b cannot time out during the checks.
        view->setHideDelay(60s);  // b stays while it is looked at
        EXPECT_EQ(readPendingNotification(*store), record("b")) << "kept for the notify view";
        EXPECT_EQ(count(label + " hide_upload_notification_window"), 0);
        if (label == "notify") {
            ASSERT_TRUE(view->shown().has_value());
            EXPECT_EQ(view->shown()->fallbackId, "b");
            EXPECT_TRUE(view->hideTimer().isActive()) << "with a delay of its own";
        } else {
            EXPECT_FALSE(view->shown().has_value()) << "the other views only let theirs go";
        }
        ASSERT_TRUE(removePendingNotification(*store));
    }
}

// Dismissing main's card for a must not delete b, which is not the record it shows.
TEST_F(NotificationsTest, dismissingLeavesANewerRecordForTheNotifyView) {
    auto main = center("main", 5000ms);
    main->show(record("a"));
    ASSERT_TRUE(writePendingNotification(*store, record("b")));
    main->dismiss();
    EXPECT_EQ(readPendingNotification(*store), record("b"));
}

// The store's write notice drives the check, run after the writer's current step, so the card is
// not there at once but within 250 ms.
TEST_F(NotificationsTest, theNotifyViewShowsEachWrittenRecordOnceWithoutPolling) {
    auto notify = center("notify", 5000ms);
    notify->start();
    EXPECT_FALSE(notify->shown().has_value());

    ASSERT_TRUE(writePendingNotification(*store, record("a")));
    EXPECT_FALSE(notify->shown().has_value()) << "checked once the writer's step is over";
    ASSERT_TRUE(QTest::qWaitFor([&] { return notify->shown().has_value(); }, 250));
    QTest::qWait(300);
    EXPECT_TRUE(counted("notify show_upload_notification_window", 1));

    // Writing the same record again, or one of another key, shows nothing new.
    ASSERT_TRUE(writePendingNotification(*store, record("a")));
    // A write under another key must not trigger a new show.
    ASSERT_TRUE(store->set("unrelated", "1"));
    QTest::qWait(100);
    EXPECT_EQ(count("notify show_upload_notification_window"), 1);

    // An invalid value is ignored at every check; a newer record replaces the card.
    ASSERT_TRUE(store->set(keys::kPendingUploadNotification, R"({"title":3})"));
    QTest::qWait(100);
    EXPECT_EQ(notify->shown()->fallbackId, "a");
    ASSERT_TRUE(writePendingNotification(*store, record("b")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notify->shown()->fallbackId == "b"; }, 250));
    EXPECT_TRUE(counted("notify show_upload_notification_window", 2));
}

// The center is destroyed while its check for a is still queued, so neither a nor the later b may
// reach it.
TEST_F(NotificationsTest, aNotifyViewThatIsGoneIsNotCalledByALaterWrite) {
    auto notify = center("notify", 5000ms);
    notify->start();
    ASSERT_TRUE(writePendingNotification(*store, record("a")));
    notify.reset();  // before its queued check runs
    ASSERT_TRUE(writePendingNotification(*store, record("b")));
    QTest::qWait(50);
    EXPECT_EQ(count("notify show_upload_notification_window"), 0);
}

}  // namespace
}  // namespace kb::views::cloud
