/*
 * Tests the tray rules. A left press then release captures at the release. A double click cancels
 * the capture and shows main, then sets a guard that drops clicks for a quiet time, until a reset
 * scheduled through RunLater clears it. ManualTimers stands in for the clock so each reset runs
 * exactly when the test advances time. handleTrayMenuItem maps menu ids to actions.
 */
#include "shell/tray_rules.h"

#include <gtest/gtest.h>

#include <map>

namespace kb::shell {
namespace {

using namespace std::chrono_literals;

// Guard resets run when the test moves its clock past them; nothing sleeps.
class ManualTimers {
  public:
    // When set, runLater reports that it could not schedule the callback.
    bool refuse = false;
    TrayClickHandler::RunLater runLater() {
        return [this](std::chrono::milliseconds delay, std::function<void()> callback) {
            if (refuse) return false;
            // Keyed by due time. Equal keys keep their insertion order, so resets due together run
            // in the order they were scheduled.
            pending_.emplace(now_ + delay, std::move(callback));
            return true;
        };
    }
    void advance(std::chrono::milliseconds by) {
        now_ += by;
        // Each callback is moved out and erased before it runs, so it may schedule more without
        // upsetting this loop. Any that come due by now_ also run.
        while (!pending_.empty() && pending_.begin()->first <= now_) {
            auto callback = std::move(pending_.begin()->second);
            pending_.erase(pending_.begin());
            callback();
        }
    }

  private:
    std::chrono::milliseconds now_{0};
    std::multimap<std::chrono::milliseconds, std::function<void()>> pending_;
};

class TrayClicks : public ::testing::Test {
  protected:
    ManualTimers timers;
    std::vector<std::string> calls;
    // Declared after timers and calls, so both exist when the handler is built.
    TrayClickHandler handler{[this] { calls.push_back("capture"); },
                             [this] { calls.push_back("cancel+main"); }, timers.runLater()};

    // The sequence Qt reports for a double click: press, release, double click, release.
    void doubleClick() {
        for (TrayEvent e : {TrayEvent::LeftPress, TrayEvent::LeftRelease,
                            TrayEvent::LeftDoubleClick, TrayEvent::LeftRelease}) {
            handler.handle(e);
        }
    }
    void click() {
        handler.handle(TrayEvent::LeftPress);
        handler.handle(TrayEvent::LeftRelease);
    }
};

TEST_F(TrayClicks, aSingleLeftClickCapturesAtItsRelease) {
    handler.handle(TrayEvent::LeftPress);
    EXPECT_TRUE(calls.empty());
    handler.handle(TrayEvent::LeftRelease);
    EXPECT_EQ(calls, (std::vector<std::string>{"capture"}));
}

TEST_F(TrayClicks, pressReleaseDoubleClickReleaseGivesOneCaptureThenCancelAndMain) {
    doubleClick();
    EXPECT_EQ(calls, (std::vector<std::string>{"capture", "cancel+main"}));
}

TEST_F(TrayClicks, aClickWithinTheQuietTimeIsDroppedAndOneAfterItCapturesAgain) {
    doubleClick();
    calls.clear();
    // The quiet time is 900 ms: a click at 899 ms is dropped and one at 901 ms captures.
    timers.advance(899ms);
    click();
    EXPECT_TRUE(calls.empty());
    timers.advance(2ms);  // 901 ms after the double click
    click();
    EXPECT_EQ(calls, (std::vector<std::string>{"capture"}));
    EXPECT_EQ(handler.guard(), 0u);
}

TEST_F(TrayClicks, aLaterDoubleClickExtendsTheQuietTime) {
    doubleClick();
    timers.advance(500ms);
    doubleClick();
    calls.clear();
    // The first reset fires at 900 ms but leaves the guard held. The second one is due at 1400 ms,
    // so the click at 1000 ms is dropped and the one at 1401 ms captures.
    timers.advance(500ms);  // the first reset is due but no longer holds the guard
    click();
    EXPECT_TRUE(calls.empty());
    timers.advance(401ms);
    click();
    EXPECT_EQ(calls, (std::vector<std::string>{"capture"}));
}

TEST_F(TrayClicks, otherEventsDoNothing) {
    handler.handle(TrayEvent::Other);
    handler.handle(TrayEvent::LeftPress);
    EXPECT_TRUE(calls.empty());
}

TEST_F(TrayClicks, aDoubleClickWhoseGuardResetCannotStartIsDroppedWithoutBlockingLaterClicks) {
    timers.refuse = true;
    // The handler refuses to run cancel+main when its guard reset cannot be scheduled, and it
    // leaves no guard behind.
    handler.handle(TrayEvent::LeftDoubleClick);
    EXPECT_TRUE(calls.empty());
    click();
    EXPECT_EQ(calls, (std::vector<std::string>{"capture"}));
}

TEST(TrayMenuItems, runTheirActionsAndStatusOrUnknownIdsDoNothing) {
    std::vector<std::string> calls;
    auto record = [&](const char* name) { return [&calls, name] { calls.emplace_back(name); }; };
    // The empty sixth member is never called by these ids. "status", "" and "nope" reach no
    // action.
    const TrayMenuActions actions{record("show"),     record("capture"), record("dashboard"),
                                  record("settings"), record("quit"),    {}};
    for (std::string_view id :
         {"status", "show", "capture", "dashboard", "settings", "quit", "", "nope"}) {
        handleTrayMenuItem(id, actions);
    }
    EXPECT_EQ(calls,
              (std::vector<std::string>{"show", "capture", "dashboard", "settings", "quit"}));
}

}  // namespace
}  // namespace kb::shell
