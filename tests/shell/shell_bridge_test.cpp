/*
 * Tests the shell bridge, which takes calls from named windows, runs them through a command table
 * one at a time in arrival order, and answers each once, always later from the event loop.
 * Commands that answer later or run on a worker keep the event loop going, while afterCallsSoFar
 * waits for every earlier answer. Destroying a bridge answers each call still waiting with
 * kShellClosed and runs none of them. The EventBus tests cover delivery from other threads in
 * order, whenListening, and which windows and event names are accepted.
 */
#include "shell/shell_bridge.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "services/fakes/fake_display_source.h"
#include "shell/command_table.h"
#include "shell/event_bus.h"
#include "shell/shell_commands.h"

namespace kb::shell {
namespace {

// Fixture with one main-thread command, echo, which records window label and value in served and
// answers with the value.
class ShellBridgeTest : public ::testing::Test {
  protected:
    // The bridge is given the table and bus, which are declared before it and so are built first.
    ShellBridgeTest() : bridge(table, events) {
        table.add("echo", {{"value", ArgType::Text}},
                  [this](const CommandArgs& args, const CallContext& ctx) {
                      served.push_back(ctx.windowLabel + ":" + args.text("value"));
                      return CommandAnswer::success(args.text("value"));
                  });
    }
    CommandTable table;
    EventBus events;
    ShellBridge bridge;
    std::vector<std::string> served;
};

TEST_F(ShellBridgeTest, callsAreServedOneAtATimeInArrivalOrderAndAnsweredOnceAsynchronously) {
    std::vector<std::string> answers;
    for (std::string v : {"a", "b", "c"}) {
        bridge.submit("main", "echo", json::Value::object({{"value", v}}), [&](CommandAnswer a) {
            answers.push_back(a.ok ? a.value.asString() : "error:" + a.error);
        });
    }
    // An unknown command fails, but still in arrival order after the three echoes.
    bridge.submit("notify", "missing", {},
                  [&](CommandAnswer a) { answers.push_back(a.ok ? "ok" : "failed"); });
    EXPECT_TRUE(answers.empty()) << "answers must not arrive inside submit";
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 4; }, 5000));
    EXPECT_EQ(answers, (std::vector<std::string>{"a", "b", "c", "failed"}));
    EXPECT_EQ(served, (std::vector<std::string>{"main:a", "main:b", "main:c"}));
    // One more pass of the event loop must bring no second answer.
    QCoreApplication::processEvents();
    EXPECT_EQ(answers.size(), 4u);
}

TEST_F(ShellBridgeTest, afterCallsSoFarRunsOnceTheEarlierAnswersHaveBeenDelivered) {
    std::vector<std::string> order;
    bridge.submit("capture", "echo", json::Value::object({{"value", "x"}}),
                  [&](CommandAnswer) { order.push_back("loaded"); });
    // ready must run after the earlier call's answer and before the later call is answered.
    bridge.afterCallsSoFar([&] { order.push_back("ready"); });
    bridge.submit("main", "echo", json::Value::object({{"value", "later"}}),
                  [&](CommandAnswer) { order.push_back("later answered"); });
    EXPECT_TRUE(order.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 3; }, 5000));
    EXPECT_EQ(order, (std::vector<std::string>{"loaded", "ready", "later answered"}));
}

TEST(ShellBridgeClosing, everyCallStillWaitingIsAnsweredOnceWhenTheBridgeGoes) {
    CommandTable table;
    EventBus events;
    std::vector<std::string> served;
    table.add("echo", {{"value", ArgType::Text}}, [&](const CommandArgs& args, const CallContext&) {
        served.push_back(args.text("value"));
        return CommandAnswer::success(args.text("value"));
    });
    std::vector<std::string> answers;
    auto record = [&](CommandAnswer a) {
        answers.push_back(a.ok ? a.value.asString() : "error:" + a.error);
    };
    {
        ShellBridge bridge(table, events);
        bridge.submit("main", "echo", json::Value::object({{"value", "ran"}}), record);
        // Runs the first call only: its answer is posted, not yet delivered.
        QCoreApplication::sendPostedEvents(&bridge, QEvent::MetaCall);
        // The first call has run, but its answer is only posted so far.
        ASSERT_EQ(served, std::vector<std::string>{"ran"});
        ASSERT_TRUE(answers.empty());
        bridge.submit("main", "echo", json::Value::object({{"value", "queued"}}), record);
        // An answer that calls again while the bridge closes is failed on the spot.
        bridge.submit(
            "main", "echo", json::Value::object({{"value", "last"}}), [&](CommandAnswer a) {
                record(std::move(a));
                bridge.submit("main", "echo", json::Value::object({{"value", "late"}}), record);
            });
    }
    const std::string closed = "error:" + std::string(ShellBridge::kShellClosed);
    // The posted answer of the first call still arrives; queued, last and the late call made from
    // last's answer never run and each get kShellClosed.
    EXPECT_EQ(answers, (std::vector<std::string>{"ran", closed, closed, closed}));
    EXPECT_EQ(served, std::vector<std::string>{"ran"});
    QCoreApplication::processEvents();
    // Nothing posted earlier may bring a second answer.
    EXPECT_EQ(answers.size(), 4u) << "nothing is answered twice";
}

// The desktop portal answers a capture after seconds: meanwhile the event loop runs, the
// next call waits, and a JSON caller still gets the data URL.
TEST(ShellBridgeLaterCapture, theInterfaceRunsOnWhileACaptureWaitsAndTheNextCallWaitsForIt) {
    CommandTable table;
    EventBus events;
    // One 3×2 solid monitor; with answersLater, each capture waits until answerPending.
    services::FakeDisplaySource source({services::FakeMonitor::solid({0, 0, 3, 2}, {7, 8, 9})});
    source.setAnswersLater(true);
    // Registering over this source marks capture_display as a command that answers later.
    registerDisplayCommands(table, source, nullptr);
    ASSERT_TRUE(table.answersLater("capture_display"));
    ShellBridge bridge(table, events);

    std::vector<std::string> order;
    std::string captureJson;
    bridge.submit("capture", "capture_display", json::Value::object({{"displayIndex", 0}}),
                  [&](CommandAnswer a) {
                      order.push_back(a.ok ? "captured" : "error:" + a.error);
                      if (a.ok) captureJson = json::write(a.value);
                  });
    bridge.submit("main", "list_displays", json::Value::object({}),
                  [&](CommandAnswer) { order.push_back("listed"); });
    // The capture has reached the source and waits there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return source.pendingCaptures() == 1; }, 3000));
    bool loopRan = false;
    // A zero-delay timer that fires during the wait proves the event loop runs on.
    QTimer::singleShot(0, [&] { loopRan = true; });
    QTest::qWait(50);
    EXPECT_TRUE(loopRan);
    EXPECT_TRUE(order.empty()) << "the list waits for the capture's answer";

    source.answerPending();
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 2; }, 3000));
    EXPECT_EQ(order, (std::vector<std::string>{"captured", "listed"}));
    // rfind at position 0 checks the JSON begins with this prefix; width 3 and height 2 come from
    // the monitor.
    EXPECT_EQ(captureJson.rfind(
                  R"({"displayIndex":0,"width":3,"height":2,"dataUrl":"data:image/png;base64,)", 0),
              0u)
        << captureJson.substr(0, 80);
}

TEST(ShellBridgeLaterCapture, aFailedLaterCaptureIsTheSourcesMessage) {
    CommandTable table;
    EventBus events;
    services::FakeDisplaySource source({services::FakeMonitor::solid({0, 0, 3, 2}, {7, 8, 9})});
    source.setAnswersLater(true);
    // The source's failure text must reach the caller unchanged.
    source.failCapture("Could not capture the display: the desktop portal did not answer");
    registerDisplayCommands(table, source, nullptr);
    ShellBridge bridge(table, events);
    std::optional<CommandAnswer> answer;
    bridge.submit("capture", "capture_display", json::Value::object({{"displayIndex", 4}}),
                  [&](CommandAnswer a) { answer = std::move(a); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return source.pendingCaptures() == 1; }, 3000));
    source.answerPending();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 3000));
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->error, "Could not capture the display: the desktop portal did not answer");
}

// A command that waits (a slow clipboard tool) runs on the worker: what comes after it
// goes on, and commands on the worker keep their order.
class WorkerCommandsTest : public ShellBridgeTest {
  protected:
    // wait records its value, then blocks until release(), noting if it ever ran on the main
    // thread.
    WorkerCommandsTest() {
        table.addOnWorker(
            "wait", {{"value", ArgType::Text}},
            [this](const CommandArgs& args, const CallContext&) {
                if (QThread::currentThread() == QCoreApplication::instance()->thread())
                    onMainThread = true;
                // mutex guards waited and open; released wakes the blocked command.
                std::unique_lock lock(mutex);
                waited.push_back(args.text("value"));
                released.wait(lock, [this] { return open; });
                return CommandAnswer::success(args.text("value"));
            });
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        released.notify_all();
    }
    std::size_t waitedCount() {
        std::lock_guard lock(mutex);
        return waited.size();
    }
    // Releases any blocked command so the worker can finish when the fixture goes.
    ~WorkerCommandsTest() override { release(); }

    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    std::vector<std::string> waited;
    // Atomic because the worker writes it while the main thread reads it.
    std::atomic<bool> onMainThread = false;
    std::vector<std::string> answers;
    std::function<void(CommandAnswer)> record = [this](CommandAnswer a) {
        answers.push_back(a.ok ? a.value.asString() : "error:" + a.error);
    };
};

TEST_F(WorkerCommandsTest, callsAfterAWaitingCommandAreAnsweredWhileItWaits) {
    bridge.submit("capture", "wait", json::Value::object({{"value", "copy"}}), record);
    bridge.submit("capture", "echo", json::Value::object({{"value", "escape"}}), record);
    // A second worker command, from another window, queues behind the first.
    bridge.submit("main", "wait", json::Value::object({{"value", "copy text"}}), record);
    // echo runs on the main thread and is answered while copy still blocks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 1; }, 5000));
    EXPECT_EQ(answers, std::vector<std::string>{"escape"});
    EXPECT_EQ(waitedCount(), 1u) << "the worker runs one command at a time";
    release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 3; }, 5000));
    EXPECT_EQ(answers, (std::vector<std::string>{"escape", "copy", "copy text"}));
    EXPECT_EQ(waited, (std::vector<std::string>{"copy", "copy text"}));
    EXPECT_FALSE(onMainThread);
}

TEST_F(WorkerCommandsTest, afterCallsSoFarWaitsForTheCommandsOnTheWorker) {
    std::vector<std::string> order;
    bridge.submit("capture", "wait", json::Value::object({{"value", "copy"}}),
                  [&](CommandAnswer) { order.push_back("copied"); });
    bridge.afterCallsSoFar([&] { order.push_back("ready"); });
    bridge.submit("main", "echo", json::Value::object({{"value", "later"}}),
                  [&](CommandAnswer) { order.push_back("later answered"); });
    QTest::qWait(50);
    // ready waits for the blocked worker command, and the later echo waits behind ready.
    EXPECT_TRUE(order.empty());
    release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 3; }, 5000));
    EXPECT_EQ(order, (std::vector<std::string>{"copied", "ready", "later answered"}));
}

TEST_F(WorkerCommandsTest, aBridgeThatGoesLetsTheWaitingCommandEndAndAnswersEveryCallOnce) {
    std::thread releaser;
    {
        ShellBridge closing(table, events);
        closing.submit("capture", "wait", json::Value::object({{"value", "running"}}), record);
        closing.submit("capture", "wait", json::Value::object({{"value", "queued"}}), record);
        ASSERT_TRUE(QTest::qWaitFor([&] { return waitedCount() == 1; }, 5000));
        // The bridge's destructor waits for the running command, which this ends.
        releaser = std::thread([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            release();
        });
    }
    releaser.join();
    const std::string closed = "error:" + std::string(ShellBridge::kShellClosed);
    // The running command ends but is answered kShellClosed; the queued one never runs and gets
    // the same.
    EXPECT_EQ(answers, (std::vector<std::string>{closed, closed}));
    EXPECT_EQ(waited, std::vector<std::string>{"running"});
    QCoreApplication::processEvents();
    EXPECT_EQ(answers.size(), 2u) << "nothing is answered twice";
}

TEST(EventBus, eventsFromAnyThreadArriveOnTheMainThreadInEmissionOrder) {
    EventBus bus;
    std::vector<double> got;
    std::atomic<bool> offMainThread = false;
    ASSERT_TRUE(bus.listen("capture", "kestrelbay://capture-shortcut",
                           [&](const json::Value& p) {
                               if (QThread::currentThread() !=
                                   QCoreApplication::instance()->thread())
                                   offMainThread = true;
                               got.push_back(p.asNumber());
                           })
                    .ok());
    std::thread worker([&] {
        // Emitted from a worker thread; the returned result is discarded.
        for (int i = 0; i < 100; ++i) (void)bus.emitToViews("kestrelbay://capture-shortcut", i);
    });
    worker.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.size() == 100; }, 5000));
    // The order of emission survives the move to the main thread.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(got[i], i);
    EXPECT_FALSE(offMainThread);
}

TEST(EventBus, whenListeningWaitsForThatWindowsListenerOfThatName) {
    EventBus bus;
    std::vector<std::string> ready;
    bus.whenListening("capture", "kestrelbay://capture-shortcut",
                      [&] { ready.push_back("capture"); });
    ASSERT_TRUE(
        bus.listen("main", "kestrelbay://capture-shortcut", [](const json::Value&) {}).ok());
    ASSERT_TRUE(
        bus.listen("capture", "kestrelbay://cancel-capture", [](const json::Value&) {}).ok());
    // Neither another window's listener of that name nor another name in the same window satisfies
    // the wait.
    EXPECT_TRUE(ready.empty());
    ASSERT_TRUE(
        bus.listen("capture", "kestrelbay://capture-shortcut", [](const json::Value&) {}).ok());
    EXPECT_EQ(ready, std::vector<std::string>{"capture"});
    // Once only; and at once for a listener that is already there.
    ASSERT_TRUE(
        bus.listen("capture", "kestrelbay://capture-shortcut", [](const json::Value&) {}).ok());
    bus.whenListening("capture", "kestrelbay://capture-shortcut",
                      [&] { ready.push_back("again"); });
    EXPECT_EQ(ready, (std::vector<std::string>{"capture", "again"}));
}

TEST(EventBus, theNotifyWindowMayNotListenAndBadNamesAreRefused) {
    EventBus bus;
    int mainHits = 0, notifyHits = 0;
    // Listening from the notify window is refused.
    EXPECT_FALSE(bus.listen("notify", "kestrelbay://upload-notification",
                            [&](const json::Value&) { ++notifyHits; })
                     .ok());
    EXPECT_TRUE(bus.listen("main", "kestrelbay://upload-notification",
                           [&](const json::Value&) { ++mainHits; })
                    .ok());
    EXPECT_FALSE(bus.emitToViews("kestrelbay://upload notification", nullptr).ok());
    EXPECT_FALSE(bus.emitToViews("kestrelbay://upload.notification", nullptr).ok());
    // Names with a space or a dot, and the empty name, are refused.
    EXPECT_FALSE(bus.emitToViews("", nullptr).ok());
    EXPECT_TRUE(bus.emitToViews("kestrelbay://upload-notification", nullptr).ok());
    // Sending to capture, which has no listener, still succeeds but reaches no one.
    EXPECT_TRUE(bus.emitTo("capture", "kestrelbay://upload-notification", nullptr).ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return mainHits == 1; }, 5000));
    // The extra wait gives a late second delivery time to show.
    QTest::qWait(20);
    EXPECT_EQ(mainHits, 1);
    EXPECT_EQ(notifyHits, 0);
}

}  // namespace
}  // namespace kb::shell
