// download_and_start_update as the views reach it: through the dispatcher, answered
// from the runner's thread.
#include "shell/update_runner.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "protocol/names.h"
#include "shell/event_bus.h"
#include "shell/shell_bridge.h"

namespace kb::shell {
namespace {

// Holds each update until the test lets it go; reports progress on the way.
class HeldUpdater final : public services::Updater {
  public:
    // Records the request and reports 512 KiB of 2 MiB. It then waits for release() or a cancel,
    // reports full progress, and returns the set failure or a path.
    Result<SavedCapture> downloadAndStartUpdate(const services::UpdateRequest& request,
                                                const services::UpdateObserver& observer) override {
        requests.push_back(request);
        observer.progress(512 * 1024, 2 * 1024 * 1024);
        std::unique_lock lock(mutex);
        while (!go && !observer.cancelled()) released.wait_for(lock, std::chrono::milliseconds(10));
        // A cancel is checked before release, so a stopped download returns the error even when
        // released at the same moment.
        if (observer.cancelled()) return fail("cancelled");
        observer.progress(2 * 1024 * 1024, 2 * 1024 * 1024);
        if (failure) return fail(*failure);
        return SavedCapture{"/tmp/Kestrelbay_0.5.0_x86_64.AppImage"};
    }
    void release() {
        std::lock_guard lock(mutex);
        go = true;
        released.notify_all();
    }
    std::vector<services::UpdateRequest> requests;
    std::optional<std::string> failure;
    std::mutex mutex;
    std::condition_variable released;
    bool go = false;
};

class UpdateRunnerTest : public ::testing::Test {
  protected:
    // The bridge needs the table and bus in its constructor. The runner comes next so the
    // registered update command refers to it, and its exit callback only counts calls.
    UpdateRunnerTest() : bridge(table, events) {
        runner = std::make_unique<UpdateRunner>(updater, events, [this] { ++exits; });
        registerUpdateCommands(table, *runner);
        // A plain command, used to see where a later call falls behind the update.
        table.add("echo", {}, [this](const CommandArgs&, const CallContext&) {
            served.push_back("echo");
            return CommandAnswer::success();
        });
        (void)events.listen("main", std::string(events::kUpdateProgress),
                            [this](const json::Value& p) { progress.push_back(json::write(p)); });
    }
    // Releases any held update, then destroys the runner while the updater, bus and table it uses
    // still exist.
    ~UpdateRunnerTest() override {
        updater.release();
        runner.reset();
    }
    void update(json::Value args) {
        bridge.submit("main", std::string(commands::kDownloadAndStartUpdate), std::move(args),
                      [this](CommandAnswer a) {
                          // Records the value or the error with an "error:" prefix, and marks in
                          // served when the answer came.
                          answers.push_back(a.ok ? json::write(a.value) : "error:" + a.error);
                          served.push_back("update answered");
                      });
    }

    // What the callbacks write into comes first, so it outlives the bridge, whose
    // destructor still answers the calls it holds.
    std::atomic<int> exits{0};
    std::vector<std::string> answers;
    std::vector<std::string> served;
    std::vector<std::string> progress;
    HeldUpdater updater;
    CommandTable table;
    EventBus events;
    ShellBridge bridge;
    std::unique_ptr<UpdateRunner> runner;
};

TEST_F(UpdateRunnerTest, theFaceStaysResponsiveWhileTheDownloadRunsAndLaterCallsWaitForItsAnswer) {
    // A null sha256 and no size must reach the updater as empty values, which is checked below.
    update(json::Value::object({{"url", "https://x.test/downloads/k.AppImage"},
                                {"version", "0.5.0"},
                                {"sha256", nullptr}}));
    bridge.submit("main", "echo", {}, [](CommandAnswer) {});
    bool ticked = false;
    // This timer firing shows the main event loop keeps running while the update is held.
    QTimer::singleShot(20, [&] { ticked = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticked && !progress.empty(); }, 5000))
        << "the event loop runs while the update is held";
    EXPECT_TRUE(served.empty()) << "the next call waits for the update's answer";
    // 524288 is 512 × 1024 and 2097152 is 2 × 1024 × 1024, the first progress the updater reports.
    EXPECT_EQ(progress.front(), R"({"received":524288,"total":2097152})");

    updater.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return served.size() == 2; }, 5000));
    EXPECT_EQ(served, (std::vector<std::string>{"update answered", "echo"}));
    EXPECT_EQ(answers,
              (std::vector<std::string>{R"({"path":"/tmp/Kestrelbay_0.5.0_x86_64.AppImage"})"}));
    ASSERT_EQ(updater.requests.size(), 1u);
    EXPECT_FALSE(updater.requests[0].sha256);
    EXPECT_FALSE(updater.requests[0].size) << "a release without a size";
    EXPECT_EQ(progress.back(), R"({"received":2097152,"total":2097152})");

    // The exit callback has not run by the time the answer is recorded, and it arrives later on
    // its own.
    EXPECT_EQ(exits, 0) << "the answer comes first";
    ASSERT_TRUE(QTest::qWaitFor([&] { return exits == 1; }, 5000));
}

TEST_F(UpdateRunnerTest, aFailedUpdateAnswersItsErrorAndTheProgramKeepsRunning) {
    updater.failure = "Could not start update installer";
    updater.release();
    update(json::Value::object(
        {{"url", "u"}, {"version", "1"}, {"sha256", " ab "}, {"size", 3145728}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.empty(); }, 5000));
    EXPECT_EQ(answers[0], "error:Could not start update installer");
    EXPECT_EQ(updater.requests[0].sha256, " ab ");
    EXPECT_EQ(updater.requests[0].size, 3145728u);
    // Waits 1.2 s to show that no exit follows a failed update.
    QTest::qWait(1200);
    EXPECT_EQ(exits, 0);
}

TEST_F(UpdateRunnerTest, argumentsOfTheWrongTypeAreRefusedWithoutStartingAnything) {
    // A numeric version is refused with a message naming the command and the argument, before the
    // updater is reached.
    update(json::Value::object({{"url", "u"}, {"version", 5}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.empty(); }, 5000));
    EXPECT_EQ(answers[0],
              "error:Command download_and_start_update: argument version must be a string");
    EXPECT_TRUE(updater.requests.empty());
}

TEST_F(UpdateRunnerTest, endingTheProgramStopsADownloadUnderWay) {
    update(json::Value::object({{"url", "u"}, {"version", "1"}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !progress.empty(); }, 5000));
    // Resetting the runner while the update is held makes the updater see the cancel and return,
    // and exit is never called.
    runner.reset();  // joins: the held update sees the stop and gives up
    EXPECT_EQ(exits, 0);
}

}  // namespace
}  // namespace kb::shell

namespace kb::shell {
namespace {

// The bridge lives in an inner scope, so its destruction answers the pending call with
// kShellClosed while the runner and updater outlive it.
TEST(UpdateRunnerClosing, aDownloadUnderWayWhenTheShellClosesIsAnsweredOnceWithTheClosing) {
    HeldUpdater updater;
    CommandTable table;
    EventBus events;
    UpdateRunner runner(updater, events, [] {});
    registerUpdateCommands(table, runner);
    std::vector<std::string> answers;
    {
        ShellBridge bridge(table, events);
        bridge.submit("main", std::string(commands::kDownloadAndStartUpdate),
                      json::Value::object({{"url", "u"}, {"version", "1"}}),
                      [&](CommandAnswer a) { answers.push_back(a.ok ? "ok" : a.error); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return !updater.requests.empty(); }, 5000));
    }
    EXPECT_EQ(answers, std::vector<std::string>{std::string(ShellBridge::kShellClosed)});
    // After release, the runner's own answer comes with no bridge left, so answers still holds one
    // entry.
    updater.release();  // the late answer finds no bridge and is dropped
    QTest::qWait(100);
    EXPECT_EQ(answers.size(), 1u);
}

}  // namespace
}  // namespace kb::shell
