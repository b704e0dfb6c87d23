/*
 * Drives CaptureController end to end against a FakeShell, which records each shell call with its
 * arguments, start and answer times and can delay, fail or hook into calls. The fixture wires the
 * fake's bridge into a ShellClient named "capture", hands that client and a recording analytics
 * sink to the controller, and loads the view as the capture window does. Tests then fire the
 * fake's trigger or cancel events and check the order and timing of the recorded calls, the
 * controller's editor state, its image and the analytics events.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "fake_shell.h"
#include "shell_client/shell_client.h"
#include "views/capture/capture_controller.h"
#include "views/common/analytics.h"

namespace kb::views::capture {
namespace {

using views::testing::FakeShell;

// Keeps every reported event name in order, so a test can check both which events were sent and
// how many.
struct RecordingAnalytics : Analytics {
    void report(std::string_view event) override { events.emplace_back(event); }
    std::vector<std::string> events;
};

class CaptureFlow : public ::testing::Test {
  public:
    // Members are built in declaration order, so fake, client and analytics exist before the
    // controller is built with references to client and analytics.
    CaptureFlow() : client(fake.bridge, "capture") {}

    // Loads the view the way the capture window does.
    void loadView(std::uint64_t firstDisplayIndex = 0) {
        // The fake lists this index first, so with no known pointer display it is the index the
        // capture should use.
        fake.displayIndex = firstDisplayIndex;
        controller.setStageSize({640, 480});
        controller.load();
        // Waits for the single list_displays call before checking availability, which depends on
        // its answer.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return fake.count("list_displays") == 1 && !fake.calls.empty(); }));
        QTest::qWait(1);  // the answer arrives after the call has run
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return controller.state().session.nativeCaptureAvailable; }));
    }
    // Gives each wait three seconds; a false result is what makes the callers' ASSERT_TRUE fail.
    bool waitFor(std::function<bool()> condition) { return QTest::qWaitFor(condition, 3000); }
    bool overlayOpen() {
        // Requires exactly one recorded show call, so a second show in the same run also keeps
        // this false.
        return waitFor([&] { return fake.count("set_capture_overlay(true)") == 1; });
    }
    bool settledReady() {
        // Ready means the controller is idle, the overlay is off and the status text has returned
        // to "Ready".
        return waitFor([&] {
            const EditorState& s = controller.state();
            return !s.session.busy && !s.session.overlayActive && s.status == "Ready";
        });
    }

    FakeShell fake;
    ShellClient client;
    RecordingAnalytics analytics;
    CaptureController controller{client, analytics};
};

TEST_F(CaptureFlow, aTriggerPreparesCapturesOnceTheWindowHasLeftAndThenSwitchesTheOverlayOnOnce) {
    // The fake lists display 3 first, so the status below shows it one-based as "Captured display
    // 4".
    loadView(3);
    fake.leaveTime = std::chrono::milliseconds(30);
    fake.trigger();
    ASSERT_TRUE(overlayOpen());
    // Leaves time for any stray call after the overlay opens, so the exact list below also proves
    // nothing followed it.
    QTest::qWait(60);
    EXPECT_EQ(fake.names(), (std::vector<std::string>{"list_displays", "pointer_display",
                                                      "prepare_capture_window", "capture_display",
                                                      "set_capture_overlay(true)"}));
    const auto* prepare = fake.find("prepare_capture_window");
    const auto* capture = fake.find("capture_display");
    const auto* overlay = fake.find("set_capture_overlay");
    EXPECT_EQ(capture->args["displayIndex"].asNumber(), 3)
        << "the first listed display is taken when the pointer's is unknown";
    // The prepare call is answered no sooner than the 30 ms the window takes to leave the screen.
    EXPECT_GE(prepare->answeredMs - prepare->atMs, 30);
    EXPECT_GE(capture->atMs, prepare->answeredMs) << "the screen is taken once the window is off";
    EXPECT_GE(overlay->atMs, capture->answeredMs);
    const EditorState& s = controller.state();
    EXPECT_TRUE(s.session.overlayActive);
    EXPECT_TRUE(s.session.imageLoaded);
    EXPECT_FALSE(s.session.busy);
    EXPECT_EQ(s.session.naturalSize, (Size{64, 48}));
    EXPECT_EQ(controller.image().size(), QSize(64, 48));
    EXPECT_EQ(s.status, "Captured display 4. Select crop, copy, save, or upload");
    EXPECT_EQ(analytics.events, std::vector<std::string>{"capture_started"});
}

TEST_F(CaptureFlow, aTriggerBeforeThePictureIsShownCancelsDropsThePictureAndNeverShowsTheOverlay) {
    struct Case {
        const char* when;
        std::function<void(CaptureFlow&)> arrange;
    };
    // Each case interrupts a different stage of the capture before the overlay is shown.
    const std::vector<Case> cases = {
        {"while the capture window leaves the screen",
         [](CaptureFlow& t) {
             t.fake.leaveTime = std::chrono::milliseconds(40);
             t.fake.during("prepare_capture_window",
                           [&t] { QTimer::singleShot(10, [&t] { t.fake.trigger(); }); });
         }},
        {"while the display is being captured",
         [](CaptureFlow& t) {
             t.fake.captureTime = std::chrono::milliseconds(40);
             t.fake.during("capture_display", [&t] { t.fake.trigger(); });
         }},
        {"as the shell's cancel event while the display is being captured",
         [](CaptureFlow& t) {
             t.fake.captureTime = std::chrono::milliseconds(40);
             t.fake.during("capture_display", [&t] { t.fake.cancelEvent(); });
         }},
    };
    loadView();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        FakeShell& f = fake;
        f.calls.clear();
        // Clears the delays left by the previous case, so each case only has the timing it
        // arranges.
        f.captureTime = {};
        f.leaveTime = {};
        c.arrange(*this);
        f.trigger();
        ASSERT_TRUE(waitFor([&] { return f.count("set_capture_overlay(false)") == 1; }));
        ASSERT_TRUE(settledReady());
        // Gives a late answer time to show the overlay wrongly before the counts are checked.
        QTest::qWait(150);
        EXPECT_EQ(f.count("set_capture_overlay(true)"), 0);
        // The capture call is still made once in every case, but its picture is dropped.
        EXPECT_EQ(f.count("capture_display"), 1);
        EXPECT_FALSE(controller.state().session.captureImage);
        EXPECT_FALSE(controller.state().session.overlayActive);
        EXPECT_TRUE(controller.image().isNull());

        // Removes the hooks so the follow-up trigger runs a capture without interruption.
        f.during("prepare_capture_window", {});
        f.during("capture_display", {});
        f.trigger();
        ASSERT_TRUE(overlayOpen()) << "the next trigger starts a fresh capture";
        // Closes the overlay again so the next case starts from Ready.
        f.trigger();
        ASSERT_TRUE(settledReady());
    }
}

TEST_F(CaptureFlow, theFirstPaintOfTheShownOverlayIsReportedOncePerCapture) {
    loadView();
    QSignalSpy painted(&controller, &CaptureController::overlayPainted);
    // With no overlay switched on, a paint report emits nothing.
    controller.notePainted();
    EXPECT_EQ(painted.count(), 0) << "no overlay was switched on";
    for (int capture = 1; capture <= 2; ++capture) {
        SCOPED_TRACE(capture);
        fake.calls.clear();
        fake.trigger();
        ASSERT_TRUE(overlayOpen());
        ASSERT_TRUE(controller.awaitingFirstPaint());
        // The second report in the same capture adds nothing, so the spy's running total equals
        // the capture number.
        controller.notePainted();
        controller.notePainted();
        EXPECT_EQ(painted.count(), capture);
        EXPECT_FALSE(controller.awaitingFirstPaint());
        fake.trigger();
        ASSERT_TRUE(settledReady());
    }
}

TEST_F(CaptureFlow, aFailedCaptureResetsWithItsOwnTextAndLeavesTheWindowHidden) {
    loadView();
    fake.failWith("capture_display", "xcb: no such display");
    fake.trigger();
    ASSERT_TRUE(waitFor(
        [&] { return !controller.state().session.busy && fake.count("capture_display") == 1; }));
    // Gives any late overlay call time to be recorded before checking that none was made.
    QTest::qWait(100);
    EXPECT_EQ(controller.state().status, "Native capture failed");
    EXPECT_FALSE(controller.state().session.overlayActive);
    EXPECT_FALSE(controller.state().session.captureImage);
    EXPECT_EQ(fake.names(),
              (std::vector<std::string>{"list_displays", "pointer_display",
                                        "prepare_capture_window", "capture_display"}));
}

TEST_F(CaptureFlow, theDisplayUnderThePointerIsCapturedUnlessTheFirstIsAlwaysWanted) {
    loadView(3);
    bool alwaysFirst = false;
    // The lambda reads alwaysFirst by reference, so each case changes the setting just by
    // assigning it.
    controller.setAlwaysFirstDisplay([&] { return alwaysFirst; });
    struct Case {
        const char* what;
        std::optional<std::uint64_t> pointer;
        bool fails;
        bool alwaysFirst;
        std::uint64_t captured;
    };
    // Display 3 is the first listed, so each fallback case expects 3.
    const Case cases[] = {
        {"the pointer on display 1", 1, false, false, 1},
        {"the pointer's display unknown: the first listed", std::nullopt, false, false, 3},
        {"the question failing: the first listed", 1, true, false, 3},
        {"always the first display", 1, false, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.calls.clear();
        fake.pointerDisplay = c.pointer;
        // Makes the pointer query fail for the failing case and calls succeedAgain otherwise.
        if (c.fails)
            fake.failWith("pointer_display", "the X server did not say");
        else
            fake.succeedAgain();
        alwaysFirst = c.alwaysFirst;
        fake.trigger();
        ASSERT_TRUE(overlayOpen());
        const auto* capture = fake.find("capture_display");
        ASSERT_TRUE(capture);
        EXPECT_EQ(capture->args["displayIndex"].asNumber(), double(c.captured));
        // When the first display is always wanted, the pointer display is never asked for.
        EXPECT_EQ(fake.count("pointer_display"), c.alwaysFirst ? 0 : 1);
        // Closes this capture so the next case starts from Ready.
        controller.cancelCapture();
        ASSERT_TRUE(settledReady());
    }
}

TEST_F(CaptureFlow, aFailedPrepareIsIgnored) {
    loadView();
    // The overlay still opens after the prepare call fails.
    fake.failWith("prepare_capture_window", "Capture window was not found");
    fake.trigger();
    ASSERT_TRUE(overlayOpen());
}

TEST_F(CaptureFlow, anOpenCaptureClosesLikeEscapeWhicheverWayTheCancelComes) {
    struct Case {
        const char* how;
        std::function<void(CaptureFlow&)> act;
    };
    // Each case closes an open capture that already holds a selection, in a different way.
    const std::vector<Case> cases = {
        {"a second trigger", [](CaptureFlow& t) { t.fake.trigger(); }},
        {"the Escape key",
         [](CaptureFlow& t) { EXPECT_TRUE(t.controller.pressKey({Key::Escape}, false)); }},
        {"the shell's cancel event", [](CaptureFlow& t) { t.fake.cancelEvent(); }},
    };
    loadView();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        fake.calls.clear();
        fake.trigger();
        ASSERT_TRUE(overlayOpen());
        // Pressing at (10,10) and releasing at (110,60) makes a selection for the cancel to clear.
        controller.pressStage({10, 10});
        controller.releasePointer({110, 60});
        ASSERT_TRUE(controller.state().selection);
        c.act(*this);
        ASSERT_TRUE(settledReady());
        // Index 1 is the second overlay call, which must be the hide after the first call showed
        // it.
        const auto* hide = fake.find("set_capture_overlay", 1);
        ASSERT_TRUE(hide);
        EXPECT_FALSE(hide->args["enabled"].asBool());
        EXPECT_GE(fake.elapsedMs() - hide->answeredMs, 80)
            << "the editor resets after the hide pause";
        EXPECT_FALSE(controller.state().selection);
        EXPECT_FALSE(controller.state().session.captureImage);
        // The tool is back to Crop after the reset.
        EXPECT_EQ(controller.state().tools.tool, Tool::Crop);
    }
}

TEST_F(CaptureFlow, aFailedOverlaySwitchKeepsTheCaptureOpenSoTheNextTriggerCancelsIt) {
    loadView();
    fake.failWith("set_capture_overlay", "show failed");
    fake.trigger();
    ASSERT_TRUE(
        waitFor([&] { return controller.state().status == "Could not open capture overlay"; }));
    // The controller still counts the overlay as active after the failed show, so the next trigger
    // is handled as a cancel.
    EXPECT_TRUE(controller.state().session.overlayActive);
    fake.trigger();
    ASSERT_TRUE(settledReady());
    EXPECT_EQ(fake.count("set_capture_overlay(false)"), 1);
    // Only one prepare call shows that the second trigger did not start a new capture.
    EXPECT_EQ(fake.count("prepare_capture_window"), 1);
}

TEST_F(CaptureFlow, withoutADisplayListACaptureOnlySaysItIsNotAvailable) {
    fake.failWith("list_displays", "no X server");
    // Loads directly, since loadView would wait for native capture to become available, which
    // never happens here.
    controller.load();
    ASSERT_TRUE(waitFor([&] { return fake.count("list_displays") == 1; }));
    QTest::qWait(20);
    fake.trigger();
    // The analytics event shows the trigger was handled before the status is checked.
    ASSERT_TRUE(waitFor([&] { return !analytics.events.empty(); }));
    QTest::qWait(100);
    EXPECT_EQ(controller.state().status, "Screen capture is not available in this environment");
    EXPECT_FALSE(controller.state().session.overlayActive);
    // The trigger makes no shell call at all; only the display list request is recorded.
    EXPECT_EQ(fake.names(), std::vector<std::string>{"list_displays"});
}

TEST_F(CaptureFlow, theControlSocketReadsTheEditorAsItIsNow) {
    loadView();
    // The controller registers this provider on the bridge under the "capture" view and "editor"
    // name, and each call reads the current state.
    const auto* provider = fake.bridge.findStateProvider("capture", "editor");
    ASSERT_TRUE(provider);
    EXPECT_FALSE((*provider)()["overlayActive"].asBool());
    fake.trigger();
    ASSERT_TRUE(overlayOpen());
    controller.pressStage({20, 30});
    controller.movePointer({700, 10});
    // Pressing at (20,30) and releasing at (700,10) on a 640-wide stage gives x 20, width 640 − 20
    // = 620, y 10 and height 30 − 10 = 20.
    controller.releasePointer({700, 10});
    const json::Value editor = (*provider)();
    EXPECT_TRUE(editor["overlayActive"].asBool());
    EXPECT_EQ(json::write(editor["selection"]), R"({"x":20,"y":10,"width":620,"height":20})")
        << "pinned to the stage";
    EXPECT_EQ(editor["tool"].asString(), "rectangle");
}

}  // namespace
}  // namespace kb::views::capture
