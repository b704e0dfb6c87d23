/*
 * Tests the commands that prepare the capture window, switch its overlay on and off, and show or
 * hide the upload notification window. Each command runs against a fake registry whose windows
 * record, in order, the messages they receive and fail those listed in their failures map. A
 * parameterized suite fixes each command's exact message sequence and sorts failures into those
 * the command ignores, those it stops at, and those it reports after sending everything. Further
 * tests cover missing windows, the callback form of prepareCaptureWindow, the notification's
 * placement and turning a logical monitor size back into physical pixels.
 */
#include "shell/window_sequences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "shell/fakes/fake_window_control.h"

namespace kb::shell {
namespace {

using Messages = std::vector<std::string>;

// One row of the suite. name becomes the test name, label is the window the fake registry creates,
// and failures maps a message text to the error the fake window returns for it.
struct SequenceCase {
    std::string name;
    std::string label;
    std::function<Status(WindowRegistry&)> command;
    std::map<std::string, std::string> failures;
    Messages expected;
    std::string expectedError;  // empty: the command succeeds
};

class WindowCommandSequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(WindowCommandSequence, sendsItsMessagesInOrderAndFailsOnlyOnTheMessagesThatCount) {
    const SequenceCase& c = GetParam();
    FakeWindowRegistry windows;
    FakeWindowControl& window = windows.add(c.label);
    window.failures = c.failures;
    // Every case gets this monitor, so the notification's position message is position 4042,18,
    // the value written into kShowNotify.
    window.monitor = std::optional<MonitorGeometry>(MonitorGeometry{1920, 0, 2560, 1440});
    // The status and the recorded messages are checked separately, because a failing message can
    // leave the sequence complete with a failed status, as with focus, or cut it short, as with
    // show.
    const Status status = c.command(windows);
    EXPECT_EQ(window.messages, c.expected);
    // An empty expectedError means the status must be ok. Otherwise the error text must equal the
    // failing message's text from the failures map exactly, not a wrapped form of it.
    if (c.expectedError.empty()) {
        EXPECT_TRUE(status.ok()) << status.error();
    } else {
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error(), c.expectedError);
    }
}

const auto prepare = [](WindowRegistry& w) { return prepareCaptureWindow(w); };
const auto overlayOn = [](WindowRegistry& w) { return setCaptureOverlay(w, true); };
const auto overlayOff = [](WindowRegistry& w) { return setCaptureOverlay(w, false); };
const auto showNotify = [](WindowRegistry& w) { return showUploadNotificationWindow(w); };
const auto hideNotify = [](WindowRegistry& w) { return hideUploadNotificationWindow(w); };

const Messages kPrepare = {"hide", "decorations off", "always on top on", "fullscreen on"};
const Messages kOverlayOn = {
    "decorations off", "always on top on", "fullscreen on", "show", "unminimize", "focus"};
const Messages kShowNotify = {"size 420x132",
                              "decorations off",
                              "always on top on",
                              "skip taskbar on",
                              "current monitor",
                              "position 4042,18",
                              "show",
                              "unminimize",
                              "focus"};
// Gives every message sent before show its own error text, so one map serves both prepare and
// showNotify. The expected sequences stay whole, showing that these commands carry on past such
// failures and still succeed.
const std::map<std::string, std::string> kEveryPreparingMessageFails = {{"hide", "e1"},
                                                                        {"decorations off", "e2"},
                                                                        {"always on top on", "e3"},
                                                                        {"fullscreen on", "e4"},
                                                                        {"size 420x132", "e5"},
                                                                        {"skip taskbar on", "e6"},
                                                                        {"position 4042,18", "e7"}};

// The last argument uses each case's name as the test name, so names must stay unique and be made
// of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(
    Commands, WindowCommandSequence,
    ::testing::Values(SequenceCase{"prepare", "capture", prepare, {}, kPrepare, ""},
                      SequenceCase{"prepareIgnoresEveryFailure", "capture", prepare,
                                   kEveryPreparingMessageFails, kPrepare, ""},
                      SequenceCase{"overlayOn", "capture", overlayOn, {}, kOverlayOn, ""},
                      SequenceCase{"overlayOnIgnoresAFailingFullscreen",
                                   "capture",
                                   overlayOn,
                                   {{"fullscreen on", "no"}},
                                   kOverlayOn,
                                   ""},
                      SequenceCase{"overlayOnFailsOnFocusKeepingEarlierMessages",
                                   "capture",
                                   overlayOn,
                                   {{"focus", "focus refused"}},
                                   kOverlayOn,
                                   "focus refused"},
                      SequenceCase{"overlayOnStopsAtAFailingShow",
                                   "capture",
                                   overlayOn,
                                   {{"show", "cannot show"}},
                                   {"decorations off", "always on top on", "fullscreen on", "show"},
                                   "cannot show"},
                      SequenceCase{"overlayOnStopsAtAFailingUnminimize",
                                   "capture",
                                   overlayOn,
                                   {{"unminimize", "stuck"}},
                                   {"decorations off", "always on top on", "fullscreen on", "show",
                                    "unminimize"},
                                   "stuck"},
                      SequenceCase{"overlayOffOnlyHidesAndIgnoresItsFailure",
                                   "capture",
                                   overlayOff,
                                   {{"hide", "no"}},
                                   {"hide"},
                                   ""},
                      SequenceCase{"showNotify", "notify", showNotify, {}, kShowNotify, ""},
                      SequenceCase{"showNotifyIgnoresPreparingFailures", "notify", showNotify,
                                   kEveryPreparingMessageFails, kShowNotify, ""},
                      SequenceCase{"showNotifyFailsOnFocus",
                                   "notify",
                                   showNotify,
                                   {{"focus", "not focusable"}},
                                   kShowNotify,
                                   "not focusable"},
                      SequenceCase{"hideNotify", "notify", hideNotify, {}, {"hide"}, ""},
                      SequenceCase{"hideNotifyFailsWithTheHideError",
                                   "notify",
                                   hideNotify,
                                   {{"hide", "gone"}},
                                   {"hide"},
                                   "gone"}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) { return info.param.name; });

// Only a window labelled main exists, so no command finds its window. Each must name the window it
// looked for and send nothing to main.
TEST(WindowCommands, failWithTheirOwnTextAndSendNothingWhenTheirWindowIsMissing) {
    FakeWindowRegistry windows;
    FakeWindowControl& main = windows.add("main");
    EXPECT_EQ(prepareCaptureWindow(windows).error(), "Capture window was not found");
    EXPECT_EQ(setCaptureOverlay(windows, true).error(), "Capture window was not found");
    EXPECT_EQ(setCaptureOverlay(windows, false).error(), "Capture window was not found");
    EXPECT_EQ(showUploadNotificationWindow(windows).error(), "Notification window was not found");
    EXPECT_EQ(hideUploadNotificationWindow(windows).error(), "Notification window was not found");
    EXPECT_TRUE(main.messages.empty());
}

// holdOffScreen makes the fake keep the window on screen until leave() is called, so the callback
// can only run after that. offScreenLimits records each wait limit that was asked for; here there
// is one, 60 ms.
TEST(PrepareCaptureWindow, answersOnlyOnceTheCaptureWindowHasLeftTheScreenWaitingAtMostSixtyMs) {
    FakeWindowRegistry windows;
    FakeWindowControl& capture = windows.add("capture");
    capture.holdOffScreen = true;
    capture.failures = {{"hide", "e1"}};
    std::vector<Status> answers;
    prepareCaptureWindow(windows, [&](Status s) { answers.push_back(std::move(s)); });
    EXPECT_EQ(capture.messages, kPrepare) << "the messages go first";
    EXPECT_TRUE(answers.empty()) << "the window is still on the screen";
    EXPECT_EQ(capture.offScreenLimits,
              std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(60)});
    // Leaving the screen releases the wait, and the answer must arrive exactly once.
    capture.leave();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers.front().ok()) << "a failed hide is ignored like the other messages";
}

// With no capture window the callback runs before prepareCaptureWindow returns, carrying the
// not-found error.
TEST(PrepareCaptureWindow, withoutTheWindowFailsAtOnceAndWaitsForNothing) {
    FakeWindowRegistry windows;
    windows.add("main");
    std::vector<Status> answers;
    prepareCaptureWindow(windows, [&](Status s) { answers.push_back(std::move(s)); });
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers.front().error(), "Capture window was not found");
}

// Both a failed monitor query and a query that finds no monitor drop only the position message.
// The other messages and the ok status stay as in kShowNotify.
TEST(ShowUploadNotificationWindow, skipsThePositionWhenTheMonitorQueryFailsOrFindsNone) {
    for (const Result<std::optional<MonitorGeometry>>& answer :
         {Result<std::optional<MonitorGeometry>>(fail("no monitors")),
          Result<std::optional<MonitorGeometry>>(std::optional<MonitorGeometry>())}) {
        FakeWindowRegistry windows;
        FakeWindowControl& notify = windows.add("notify");
        notify.monitor = answer;
        ASSERT_TRUE(showUploadNotificationWindow(windows).ok());
        EXPECT_EQ(notify.messages,
                  (Messages{"size 420x132", "decorations off", "always on top on",
                            "skip taskbar on", "current monitor", "show", "unminimize", "focus"}));
    }
}

// On a monitor at (0, 0) of 1920 x 1080, the second showing must again start with the size and
// place the window at 1920 - 438 = 1482, 18. Nothing from the first showing may be reused.
TEST(ShowUploadNotificationWindow, setsSizeAndPlaceAgainOnEveryShowing) {
    FakeWindowRegistry windows;
    FakeWindowControl& notify = windows.add("notify");
    notify.monitor = std::optional<MonitorGeometry>(MonitorGeometry{0, 0, 1920, 1080});
    ASSERT_TRUE(showUploadNotificationWindow(windows).ok());
    ASSERT_TRUE(hideUploadNotificationWindow(windows).ok());
    notify.messages.clear();
    ASSERT_TRUE(showUploadNotificationWindow(windows).ok());
    EXPECT_EQ(notify.messages.front(), "size 420x132");
    EXPECT_NE(std::find(notify.messages.begin(), notify.messages.end(), "position 1482,18"),
              notify.messages.end());
}

// Every expected point fits x + width - 438 and y + 18, an 18-pixel margin beside a window 420
// wide. For example 1920 + 2560 - 438 = 4042, and for the third monitor -1280 + 1280 - 438 = -438
// and -200 + 18 = -182, so negative coordinates pass through.
TEST(NotificationPosition, isEighteenPixelsInFromTheTopRightOfTheWholeMonitor) {
    struct Case {
        MonitorGeometry monitor;
        PhysicalPoint expected;
    };
    for (const Case& c :
         {Case{{1920, 0, 2560, 1440}, {4042, 18}}, Case{{0, 0, 1920, 1080}, {1482, 18}},
          Case{{-1280, -200, 1280, 1024}, {-438, -182}}}) {
        EXPECT_EQ(notificationPosition(c.monitor), c.expected);
    }
}

// At 150 % Qt reports the monitor at (1920, 0) of 2560 x 1440 as 1707 x 960 logical pixels,
// which scale back to 2561 x 1440.
TEST(PhysicalMonitor, takesTheExactSizeFromTheSystemsMonitorWithTheSameCorner) {
    const std::vector<MonitorGeometry> monitors = {{0, 0, 1920, 1080}, {1920, 0, 2560, 1440}};
    // The system's list has a monitor with the corner (1920, 0), so its exact 2560 x 1440 is used.
    // The scaled width of 2561 would place the notification at 4043 instead of 4042.
    const MonitorGeometry right = physicalMonitor(1920, 0, 1707, 960, 1.5, monitors);
    EXPECT_EQ(notificationPosition(right), (PhysicalPoint{4042, 18}));
    EXPECT_EQ(right.width, 2560);
    EXPECT_EQ(right.height, 1440);

    // With an empty list nothing can match, so the given corner is kept and the size stays the
    // scaled one.
    const MonitorGeometry unknown = physicalMonitor(1920, 0, 1707, 960, 1.5, {});
    EXPECT_EQ(unknown.x, 1920);
    EXPECT_EQ(unknown.width, 2561) << "without the system's list the size is scaled back";
}

}  // namespace
}  // namespace kb::shell
