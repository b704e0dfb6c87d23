/*
 * Checks the lifetime rules of GuardedTask coroutines, driven by Qt's event loop. A task starts at
 * once and keeps running even when its returned value is dropped. It ends at its current wait once
 * its owning QObject is destroyed. A member coroutine is owned by its object; a free one is owned
 * by its first QObject pointer parameter. The Local counter shows that an ended task's frame and
 * locals are destroyed. The last test shows that a coroutine awaiting a GuardedTask resumes
 * whether the task finished or was cut short.
 */
#include "views/common/guarded_task.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QCoroTimer>
#include <QTest>
#include <chrono>
#include <memory>
#include <vector>

namespace kb::views {
namespace {

using namespace std::chrono_literals;

// Counts how many of its kind are alive, to see that a frame's locals are destroyed.
struct Local {
    // Keeps a reference to the caller's counter, so the counter must outlive every Local; the
    // increment here and the decrement in the destructor keep it equal to the number alive.
    explicit Local(int& alive) : alive_(alive) { ++alive_; }
    ~Local() { --alive_; }
    int& alive_;
};

class Owner : public QObject {
  public:
    explicit Owner(std::vector<std::string>& log) : log_(log) {}
    // The object of a member coroutine is its owner.
    GuardedTask twoSteps(int& alive) {
        Local local(alive);
        log_.push_back("start");
        co_await QCoro::sleepFor(20ms);
        log_.push_back("after first wait");
        co_await QCoro::sleepFor(20ms);
        log_.push_back("after second wait");
    }

  private:
    std::vector<std::string>& log_;
};

// A free coroutine is owned by its first QObject parameter.
GuardedTask noteLater(QObject* owner, std::vector<std::string>& log, std::string text) {
    co_await QCoro::sleepFor(20ms);
    log.push_back(text + (owner ? "" : " without owner"));
}

TEST(GuardedTask, aDroppedTaskRunsToItsEndWhileItsOwnerLives) {
    std::vector<std::string> log;
    int alive = 0;
    Owner owner(log);
    // The returned task is dropped; the log check below shows the body ran up to its first wait
    // before this call returned.
    owner.twoSteps(alive);
    EXPECT_EQ(log, std::vector<std::string>{"start"}) << "it starts at once";
    // The third entry needs two 20 ms waits to pass in the event loop; qWaitFor spins the loop for
    // up to 2000 ms.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.size() == 3; }, 2000));
    EXPECT_EQ(alive, 0);
}

TEST(GuardedTask, anOwnerDestroyedDuringAWaitEndsTheTaskAtThatWait) {
    std::vector<std::string> log;
    int alive = 0;
    auto owner = std::make_unique<Owner>(log);
    owner->twoSteps(alive);
    ASSERT_EQ(alive, 1);
    // The owner goes while the task sleeps in its first wait; the 100 ms wait that follows is long
    // enough for the 20 ms timer to fire, so any resumption would show in the log.
    owner.reset();
    QTest::qWait(100);
    EXPECT_EQ(log, std::vector<std::string>{"start"}) << "nothing after the wait ran";
    EXPECT_EQ(alive, 0) << "the frame and its locals are gone";

    // Between the two waits.
    log.clear();
    owner = std::make_unique<Owner>(log);
    owner->twoSteps(alive);
    // Two entries mean the task is now in its second wait, where the owner is destroyed this time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.size() == 2; }, 2000));
    owner.reset();
    QTest::qWait(100);
    EXPECT_EQ(log, (std::vector<std::string>{"start", "after first wait"}));
    EXPECT_EQ(alive, 0);
}

TEST(GuardedTask, aFreeCoroutineIsGuardedByItsFirstQObjectParameter) {
    std::vector<std::string> log;
    auto owner = std::make_unique<QObject>();
    noteLater(owner.get(), log, "kept");
    noteLater(owner.get(), log, "dropped");
    owner.reset();
    // A null owner means nothing guards the task, so it runs to its end and appends its suffix.
    noteLater(nullptr, log, "ran");
    QTest::qWait(100);
    // Both tasks owned by the destroyed object end at their wait and log nothing; only the unowned
    // one shows.
    EXPECT_EQ(log, std::vector<std::string>{"ran without owner"});
}

TEST(GuardedTask, anAwaitingCoroutineResumesAfterTheTaskEndsEitherWay) {
    std::vector<std::string> log;
    int alive = 0;
    Owner owner(log);
    auto waiter = [&]() -> QCoro::Task<> {
        co_await owner.twoSteps(alive);
        log.push_back("waiter resumed");
    };
    QCoro::waitFor(waiter());
    EXPECT_EQ(log.back(), "waiter resumed");
    EXPECT_EQ(log.size(), 4u);

    log.clear();
    auto gone = std::make_unique<Owner>(log);
    auto waitForGone = [&]() -> QCoro::Task<> {
        co_await gone->twoSteps(alive);
        log.push_back("waiter resumed");
    };
    // Fires 5 ms in, while twoSteps still sleeps in its first 20 ms wait, so the task ends having
    // logged only "start".
    QTimer::singleShot(5, [&] { gone.reset(); });
    QCoro::waitFor(waitForGone());
    // The waiter resumes even though the task it awaited never reached its end.
    EXPECT_EQ(log, (std::vector<std::string>{"start", "waiter resumed"}));
    EXPECT_EQ(alive, 0);
}

}  // namespace
}  // namespace kb::views
