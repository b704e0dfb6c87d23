/*
 * Tests the capture upload action against fakes. The fixture wires a fake shell, a client, a
 * controller and the actions, then replaces the exporter and uploader with fakes. These log each
 * call, record the forms sent and follow flags each test sets. openCapture drives the controller
 * to an open capture with a selection and one rectangle. The tests check the order of the steps:
 * token check, then name and export, then upload, then closing. They also check what the
 * controller's status, busy flag and overlay show after success, refusal, export failure, busy
 * refusal and a cancel mid-upload.
 */
#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QTest>

#include "fake_shell.h"
#include "shell_client/shell_client.h"
#include "views/capture/capture_controller.h"
#include "views/capture/export/capture_actions.h"
#include "views/common/analytics.h"

namespace kb::views::capture {
namespace {

using namespace std::chrono_literals;
using views::testing::FakeShell;

// The upload action's own rules; the service's side is tested against the local service.
class UploadCaptureTest : public ::testing::Test {
  protected:
    UploadCaptureTest() : client(fake.bridge, "capture") {}

    void openCapture() {
        // QTest::qWaitFor spins the event loop until the condition holds or the timeout ends, so
        // each step waits for the asynchronous shell reply before the next.
        controller.setStageSize({640, 480});
        controller.load();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return controller.state().session.nativeCaptureAvailable; }));
        fake.trigger();
        // Exactly one overlay call must be recorded within 3 s before any drag is sent.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return fake.count("set_capture_overlay(true)") == 1; }, 3000));
        // A selection, then a rectangle inside it.
        for (auto [from, to] : {std::pair{Point{10, 10}, Point{200, 150}},
                                std::pair{Point{30, 30}, Point{120, 100}}}) {
            controller.pressStage(from);
            controller.movePointer(to);
            controller.releasePointer(to);
        }
    }
    CaptureUploader uploader() {
        CaptureUploader u;
        // The short sleep makes the token check truly suspend, as a real one would.
        u.tokenSaved = [this]() -> QCoro::Task<bool> {
            co_await QCoro::sleepFor(5ms);
            co_return tokenSaved;
        };
        u.upload = [this](cloud::UploadForm form,
                          cloud::CloudClient::Completion done) -> QCoro::Task<bool> {
            forms.push_back(form);
            // This records whether the controller shows an upload in progress while the upload
            // runs.
            busyDuringUpload = controller.state().session.busy &&
                               controller.state().session.busyAction == CaptureAction::Upload;
            // The 20 ms pause is the window in which the cancel test closes the capture.
            co_await QCoro::sleepFor(20ms);
            if (!uploadSucceeds) {
                // On refusal the fake sets the status itself and reports false. On success it
                // awaits the completion callback before returning true.
                controller.setStatus("Token expired");
                co_return false;
            }
            co_await done();
            co_return true;
        };
        return u;
    }
    void SetUp() override {
        actions.setExporter([this]() -> Result<std::vector<std::uint8_t>> {
            // The log shows whether export ever ran. The three bytes are what the form's bytes are
            // compared with.
            log.push_back("export");
            if (exportError) return fail(*exportError);
            return std::vector<std::uint8_t>{'P', 'N', 'G'};
        });
        actions.setUploader(uploader());
    }
    // Blocks until the whole upload coroutine has finished.
    void run() { QCoro::waitFor(actions.upload()); }

    FakeShell fake;
    ShellClient client;
    NoAnalytics analytics;
    CaptureController controller{client, analytics};
    CaptureActions actions{client, controller, [this] {
                               // Each call logs "name" and takes the next number, so a refused
                               // upload still uses one up.
                               log.push_back("name");
                               return "kestrelbay_screenshot_" + std::to_string(++sequence) +
                                      ".png";
                           }};
    // Flags the fake token check, uploader and exporter read on every call.
    bool tokenSaved = true;
    bool uploadSucceeds = true;
    bool busyDuringUpload = false;
    std::optional<std::string> exportError;
    int sequence = 0;
    std::vector<std::string> log;
    std::vector<cloud::UploadForm> forms;
};

TEST_F(UploadCaptureTest, aSuccessfulUploadSendsTheExportAsACaptureAndClosesIt) {
    openCapture();
    run();
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0].title, "Kestrelbay capture");
    EXPECT_EQ(forms[0].fileName, "kestrelbay_screenshot_1.png");
    EXPECT_EQ(forms[0].contentType, "image/png");
    EXPECT_EQ(forms[0].bytes, QByteArray("PNG"));
    // Busy with the Upload action was seen while the form was being sent.
    EXPECT_TRUE(busyDuringUpload);
    EXPECT_FALSE(controller.state().session.overlayActive);
    EXPECT_FALSE(controller.state().session.busy);
    EXPECT_FALSE(controller.state().session.busyAction.has_value());
    EXPECT_EQ(controller.state().status, "Ready");
}

TEST_F(UploadCaptureTest, withoutASavedTokenNothingIsExportedAndTheCaptureStaysUsable) {
    openCapture();
    tokenSaved = false;
    run();
    // Neither "name" nor "export" was logged: the token check comes before both.
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(forms.empty());
    EXPECT_EQ(controller.state().status, "Paste and save a desktop API token first");
    EXPECT_TRUE(controller.state().session.overlayActive);
    EXPECT_FALSE(controller.state().session.busy);
}

TEST_F(UploadCaptureTest, aRefusedUploadKeepsTheCaptureAndItsAnnotationsButUsesUpAName) {
    openCapture();
    const std::size_t annotations = controller.state().document.annotations().size();
    ASSERT_GT(annotations, 0u);
    uploadSucceeds = false;
    run();
    EXPECT_EQ(controller.state().status, "Token expired");
    EXPECT_TRUE(controller.state().session.overlayActive);
    EXPECT_EQ(controller.state().document.annotations().size(), annotations);
    EXPECT_FALSE(controller.state().session.busy);
    uploadSucceeds = true;
    run();
    ASSERT_EQ(forms.size(), 2u);
    // The first, refused run took number 1.
    EXPECT_EQ(forms[1].fileName, "kestrelbay_screenshot_2.png");
}

TEST_F(UploadCaptureTest, anExportFailureShowsItsMessageOrTheActionsOwnText) {
    openCapture();
    for (const auto& [error, status] :
         {std::pair{"Could not encode screenshot", "Could not encode screenshot"},
          std::pair{"", "Capture upload failed"}}) {
        exportError = error;
        run();
        EXPECT_EQ(controller.state().status, status);
        // The export fails before any form is built.
        EXPECT_TRUE(forms.empty());
        EXPECT_TRUE(controller.state().session.overlayActive);
        EXPECT_FALSE(controller.state().session.busy);
    }
}

TEST_F(UploadCaptureTest, nothingHappensWithoutAPictureOrWhileBusy) {
    // No capture is open yet, so the action does nothing.
    run();
    EXPECT_TRUE(log.empty());
    openCapture();
    // Another action holds the busy state, and upload must not take it over.
    ASSERT_TRUE(controller.beginAction(CaptureAction::Copy));
    run();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(controller.state().session.busyAction, CaptureAction::Copy);
}

TEST_F(UploadCaptureTest, aCancelDuringTheUploadClosesAtOnceAndTheUploadStillEnds) {
    openCapture();
    // The task is started but not awaited, so the test can act while it runs.
    auto running = actions.upload();
    // Once a form is recorded, the upload is inside its 20 ms pause.
    ASSERT_TRUE(QTest::qWaitFor([&] { return forms.size() == 1; }, 2000));
    controller.cancelCapture();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.state().session.overlayActive; }, 2000));
    // The cancelled upload still runs to its end, then busy clears and the status returns to
    // Ready.
    QCoro::waitFor(std::move(running));
    EXPECT_FALSE(controller.state().session.busy);
    EXPECT_EQ(controller.state().status, "Ready");
}

}  // namespace
}  // namespace kb::views::capture
