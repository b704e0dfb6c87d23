#include "views/capture/export/upload_capture.h"

#include <QElapsedTimer>
#include <QPointer>

#include "views/capture/capture_controller.h"

namespace kb::views::capture {

QCoro::Task<> uploadCapture(CaptureController& controller, UploadCaptureSteps steps,
                            UploadCaptureTiming* timing) {
    const EditorState& state = controller.state();
    if (!state.session.captureImage || state.session.busy) co_return;
    QPointer<CaptureController> self(&controller);
    QElapsedTimer clock;
    clock.start();

    const bool saved = co_await steps.tokenSaved();
    if (!self) co_return;
    if (!saved) {
        controller.setStatus(std::string(cloud::status::kNoToken));
        co_return;
    }
    // The token read may have taken a moment: an action or a cancel may have come first.
    if (!controller.beginAction(BusyAction::Upload)) co_return;

    QElapsedTimer exportClock;
    exportClock.start();
    Result<QByteArray> png = steps.exportPng();
    if (timing) timing->exportPng = std::chrono::microseconds(exportClock.nsecsElapsed() / 1000);
    if (!png) {
        controller.setStatus(png.error().empty() ? std::string(kUploadFailedStatus) : png.error());
    } else {
        cloud::UploadForm form{std::string(kUploadTitle), steps.fileName(), "image/png",
                               std::move(png).value()};
        // Named before the await: the compiler may destroy a temporary of an awaited
        // call twice.
        cloud::CloudClient::Completion done = [self]() -> QCoro::Task<> {
            if (self) co_await self->cancelCapture();
        };
        QCoro::Task<bool> uploading = steps.upload(std::move(form), std::move(done));
        (void)co_await std::move(uploading);
        if (!self) co_return;
    }
    controller.endAction(false);
    if (timing) timing->total = std::chrono::microseconds(clock.nsecsElapsed() / 1000);
}

}  // namespace kb::views::capture
