/*
 * Runs the finishing actions of a capture. Each entry point asks the controller to begin an action
 * and exports the editor through the exporter, which by default calls composeCapturePng on the
 * controller's current state, image and stage size. It then hands the result to the shell client,
 * the uploader, the pin opener or the text reader, sets a status and ends the action. The saves
 * and the pin hide the overlay and wait kHideWait before the shell or the pin opener is asked.
 * They end with endAction(true); copy, copy text and upload end with false. A failed save is kept
 * in kept_ and retried through the dialog when its tray message is clicked.
 */
#include "views/capture/export/capture_actions.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <cstdio>

#include "protocol/names.h"
#include "shell_client/shell_client.h"
#include "views/capture/export/compose.h"
#include "views/capture/ocr/text_languages.h"
#include "views/capture/ocr/text_module_loader.h"

namespace kb::views::capture {

using namespace std::chrono_literals;

namespace {
// Lets the hidden overlay leave the screen before a dialog or the file system is asked.
constexpr auto kHideWait = 80ms;

// Truncates nanoseconds to whole microseconds, so 1,999 ns counts as 1 µs.
std::chrono::microseconds elapsed(const QElapsedTimer& clock) {
    return std::chrono::microseconds(clock.nsecsElapsed() / 1000);
}
}  // namespace

CaptureActions::CaptureActions(ShellClient& shell, CaptureController& controller,
                               NameMaker makeName, QObject* parent)
    : QObject(parent),
      shell_(shell),
      controller_(controller),
      makeName_(std::move(makeName)),
      exporter_([this] {
          // The lambda reads the controller each time it is called, so an export sees the editor
          // as it is when the action starts, not as it was when this object was built.
          return composeCapturePng(controller_.state(), controller_.image(),
                                   controller_.stageSize());
      }),
      openReader_(ocr::openTextModule) {
    // Makes this object the controller's runner for offers, run and stop; the destructor takes it
    // back.
    controller_.setActionRunner(this);
    // The listener can outlive this object; the guarded pointer turns a tray click after
    // destruction into nothing.
    QPointer self(this);
    (void)shell_.listen(events::kTrayMessageClicked, [self](const json::Value&) {
        if (self) self->saveKept();
    });
}

CaptureActions::~CaptureActions() {
    controller_.dropActionRunner(this);
}

// offers(Upload) depends on the uploader, so the controller is told that the actions changed.
void CaptureActions::setUploader(CaptureUploader uploader) {
    uploader_ = std::move(uploader);
    controller_.actionsChanged();
}

Result<std::vector<std::uint8_t>> CaptureActions::exportPng() const {
    return exporter_();
}

// offers(Pin) depends on the opener, so the controller is told here too.
void CaptureActions::setPinOpener(PinOpener opener) {
    pinOpener_ = std::move(opener);
    controller_.actionsChanged();
}

// Pin needs an opener, and Upload needs both of the uploader's functions; every other action is
// always offered.
bool CaptureActions::offers(CaptureAction action) const {
    if (action == CaptureAction::Pin) return bool(pinOpener_);
    return action != CaptureAction::Upload || (uploader_.tokenSaved && uploader_.upload);
}

// Only a running Copy text can be stopped. It reports true even before a reader exists; for any
// other busy action, or none, it returns false.
bool CaptureActions::stop() {
    if (controller_.state().session.busyAction != CaptureAction::CopyText) return false;
    if (reader_) reader_->cancel();
    return true;
}

void CaptureActions::run(CaptureAction action) {
    switch (action) {
        case CaptureAction::Copy:
            copyImage();
            break;
        case CaptureAction::QuickSave:
            quickSave();
            break;
        case CaptureAction::SaveAs:
            saveAs();
            break;
        case CaptureAction::Upload:
            upload();
            break;
        case CaptureAction::CopyText:
            copyText();
            break;
        case CaptureAction::Pin:
            pin();
            break;
    }
}

namespace {

// The exported area of the captured picture itself, in grey, as recognition reads it.
ocr::GrayImage capturedArea(const EditorState& state, const QImage& image, Size stage) {
    // A null image gives an empty gray image, which still goes to the reader.
    if (image.isNull()) return {};
    // This is the same geometry the PNG export uses, so text is read from exactly the exported
    // area. For example, a 1000x500 stage, a 2000x1000 image and a selection at 10,20 of size
    // 100x50 give a source at 20,40 of size 200x100.
    const ExportGeometry g = exportGeometry(state.selection, stage, image.width(), image.height());
    // Only the captured pixels are copied, with no annotations; RGB32 gives grayFromRgb32 a known
    // layout and row stride.
    const QImage area = image.copy(g.sourceX, g.sourceY, g.sourceWidth, g.sourceHeight)
                            .convertToFormat(QImage::Format_RGB32);
    return ocr::grayFromRgb32(area.constBits(), area.width(), area.height(),
                              std::size_t(area.bytesPerLine()));
}

}  // namespace

GuardedTask CaptureActions::copyText() {
    // If the controller refuses to begin, nothing changes and no status is set.
    if (!controller_.beginAction(CaptureAction::CopyText)) co_return;
    // The reader is opened on the first Copy text and reused afterwards. A failed open leaves
    // reader_ null, so the next Copy text tries again.
    if (!reader_) {
        std::string whyNot;
        reader_ = openReader_ ? openReader_(whyNot) : nullptr;
        if (!reader_) {
            // The detailed reason goes only to stderr; the status shows a fixed message.
            std::fprintf(stderr, "Kestrelbay cannot read text: %s\n", whyNot.c_str());
            controller_.setStatus(std::string(ocr::kTextReaderMissingStatus));
            controller_.endAction(false);
            co_return;
        }
    }
    controller_.setStatus(std::string(ocr::kRecognizingStatus));
    ocr::GrayImage area =
        capturedArea(controller_.state(), controller_.image(), controller_.stageSize());
    // The promise is shared with the callback, so it lives until the worker answers even though
    // this frame suspends meanwhile.
    auto promise = std::make_shared<QPromise<ocr::Recognition>>();
    QFuture<ocr::Recognition> reading = promise->future();
    promise->start();
    // The answer comes on the worker thread; the future brings it to this one.
    reader_->recognize(std::move(area), languages_ ? languages_() : std::vector<std::string>{},
                       [promise](ocr::Recognition r) {
                           // Adding the result and then finishing is what lets waitForFinished
                           // resume this coroutine back on its own thread.
                           promise->addResult(std::move(r));
                           promise->finish();
                       });
    QCoro::Task<ocr::Recognition> waiting = qCoro(reading).waitForFinished();
    const ocr::Recognition read = co_await std::move(waiting);
    std::string status;
    switch (read.outcome) {
        case ocr::Recognition::Outcome::Text: {
            // Only recognized text reaches the clipboard, and the success status is built from the
            // recognized lines.
            Status copied = co_await shell_.copyTextToClipboard(read.text);
            status =
                copied ? ocr::copiedStatus(read.lines) : std::string(ocr::kCopyTextFailedStatus);
            break;
        }
        case ocr::Recognition::Outcome::NoText:
            status = ocr::kNoTextStatus;
            break;
        case ocr::Recognition::Outcome::MissingLanguages:
            status = ocr::missingLanguagesStatus(read.missing);
            break;
        case ocr::Recognition::Outcome::Cancelled:
            status = ocr::kRecognitionCancelledStatus;
            break;
        case ocr::Recognition::Outcome::Failed:
            status = ocr::kRecognitionFailedStatus;
            break;
    }
    controller_.setStatus(std::move(status));
    controller_.endAction(false);
}

GuardedTask CaptureActions::pin() {
    // Without an opener the action is never begun, so there is nothing to end.
    if (!pinOpener_ || !controller_.beginAction(CaptureAction::Pin)) co_return;
    const EditorState& state = controller_.state();
    const Size stage = controller_.stageSize();
    // Composition happens before the overlay hides. The area stays in stage pixels, so the pin
    // opens where the area was on the stage.
    Result<QImage> exported = composeCapture(state, controller_.image(), stage);
    const QImage& image = controller_.image();
    const Rect area = exportGeometry(state.selection, stage, image.width(), image.height()).area;
    // A failed composition reports its error and ends with false, and the overlay is left as it
    // is.
    if (!exported) {
        controller_.setStatus(exported.error());
        controller_.endAction(false);
        co_return;
    }
    (void)co_await shell_.setCaptureOverlay(false);  // a failure is ignored
    co_await QCoro::sleepFor(kHideWait);
    pinOpener_(std::move(*exported), area);
    controller_.setStatus("Pinned");
    controller_.endAction(true);
}

GuardedTask CaptureActions::copyImage() {
    if (!controller_.beginAction(CaptureAction::Copy)) co_return;
    auto png = exportPng();
    // A failed export carries its error into the data URL result, so one branch handles both kinds
    // of failure.
    Result<std::string> dataUrl = png ? pngDataUrl(*png) : Result<std::string>(fail(png.error()));
    std::string status;
    if (!dataUrl) {
        status = dataUrl.error();
    } else {
        Status copied = co_await shell_.copyImageToClipboard(std::move(*dataUrl));
        status = copied ? "Image copied" : "Copy image failed";
    }
    controller_.setStatus(std::move(status));
    controller_.endAction(false);
}

GuardedTask CaptureActions::quickSave() {
    return save(Save::Quick);
}

GuardedTask CaptureActions::saveAs() {
    return save(Save::Dialog);
}

GuardedTask CaptureActions::save(Save kind) {
    if (!controller_.beginAction(kind == Save::Quick ? CaptureAction::QuickSave
                                                     : CaptureAction::SaveAs))
        co_return;
    // The export runs before the overlay hides, so the saved image is the editor at the moment the
    // action began.
    auto png = exportPng();
    Result<std::string> dataUrl = png ? pngDataUrl(*png) : Result<std::string>(fail(png.error()));
    bool overlayOff = false;
    std::string status;
    // An export failure never reaches the shell, but the overlay is still hidden below, so a save
    // ends the capture on every path.
    if (!dataUrl) {
        status = dataUrl.error();
    } else {
        (void)co_await shell_.setCaptureOverlay(false);  // a failure is ignored
        overlayOff = true;
        co_await QCoro::sleepFor(kHideWait);
        // The name is made only after a successful export, so a failed export uses up no sequence
        // number.
        std::string name = makeName_();
        // Kept until the save is known to have worked: the capture closes either way.
        KeptCapture kept{*dataUrl, name};
        if (kind == Save::Quick) {
            auto saved = co_await shell_.saveCaptureQuick(std::move(*dataUrl), std::move(name));
            status = saved ? "Saved to " + saved->path : "Quick save failed";
            // A quick save either returns a path or fails; only a failure keeps the picture.
            if (!saved) reportFailedSave(status, saved.error(), std::move(kept));
        } else {
            auto saved = co_await shell_.saveCaptureToDisk(std::move(*dataUrl), std::move(name));
            // There are three outcomes: the call failed, the dialog was cancelled (an empty inner
            // value), or a path came back. A cancel does not keep the picture.
            if (!saved)
                status = "Save failed";
            else if (*saved)
                status = "Saved to " + (*saved)->path;
            else
                status = "Save cancelled";
            if (!saved) reportFailedSave(status, saved.error(), std::move(kept));
        }
    }
    controller_.setStatus(std::move(status));
    // overlayOff makes the overlay hide exactly once, whichever branch ran.
    if (!overlayOff) {
        (void)co_await shell_.setCaptureOverlay(false);
        co_await QCoro::sleepFor(kHideWait);
    }
    controller_.endAction(true);
}

GuardedTask CaptureActions::reportFailedSave(std::string title, std::string reason,
                                             KeptCapture kept) {
    // Each failed save replaces any earlier kept picture, so only the latest one is offered.
    kept_ = std::move(kept);
    // An empty reason leaves only the hint in the message body.
    if (!reason.empty()) reason += "\n";
    (void)co_await shell_.showTrayMessage(std::move(title),
                                          reason + "Click here to save it with Save as.");
}

GuardedTask CaptureActions::saveKept() {
    // savingKept_ stops a second tray click from opening another dialog while one is still open.
    if (!kept_ || savingKept_) co_return;
    savingKept_ = true;
    // Copied because another failed save during the await may replace kept_.
    const KeptCapture kept = *kept_;
    auto saved = co_await shell_.saveCaptureToDisk(kept.dataUrl, kept.name);
    savingKept_ = false;
    // A repeated failure keeps the picture again and shows a new message. A cancel leaves kept_ in
    // place, so a later click offers it again.
    if (!saved) {
        reportFailedSave("Save failed", saved.error(), kept);
    } else if (*saved) {
        kept_.reset();
        controller_.setStatus("Saved to " + (*saved)->path);
    }
}

QCoro::Task<std::string> CaptureActions::uploadButtonTitle() {
    // Without a token check the plain title is shown.
    if (!uploader_.tokenSaved) co_return std::string(kUploadButtonTitle);
    // The uploader is copied: this object may be gone when the answer comes.
    const auto tokenSaved = uploader_.tokenSaved;
    const bool saved = co_await tokenSaved();
    co_return std::string(saved ? kUploadButtonTitle : kUploadNeedsTokenTitle);
}

GuardedTask CaptureActions::upload() {
    const EditorState& state = controller_.state();
    // These checks come before the token read and do not begin the action; beginAction below
    // checks again after the await.
    if (!offers(CaptureAction::Upload) || !state.session.captureImage || state.session.busy)
        co_return;
    // Copied so that a call to setUploader during the awaits does not change this upload.
    const CaptureUploader uploader = uploader_;
    QElapsedTimer clock;
    clock.start();

    const bool saved = co_await uploader.tokenSaved();
    // Without a token only the status changes; the action was never begun, so it is not ended.
    if (!saved) {
        controller_.setStatus(std::string(cloud::status::kNoToken));
        co_return;
    }
    // The token read may have taken a moment: an action or a cancel may have come first.
    if (!controller_.beginAction(CaptureAction::Upload)) co_return;

    QElapsedTimer exportClock;
    exportClock.start();
    Result<std::vector<std::uint8_t>> png = exportPng();
    // The export time is recorded on its own; total also covers the token read and the upload. An
    // early return leaves the previous timings in place.
    uploadTiming_.exportPng = elapsed(exportClock);
    if (!png) {
        // An empty error falls back to the generic upload failure status.
        controller_.setStatus(png.error().empty() ? std::string(kUploadFailedStatus) : png.error());
    } else {
        cloud::UploadForm form{
            std::string(kUploadTitle), makeName_(), "image/png",
            QByteArray(reinterpret_cast<const char*>(png->data()), qsizetype(png->size()))};
        // Named before the await: the compiler may destroy a temporary of an awaited
        // call twice.
        QPointer<CaptureController> controller(&controller_);
        // The completion closes the capture through the controller only if the controller still
        // exists.
        cloud::CloudClient::Completion done = [controller]() -> QCoro::Task<> {
            if (controller) co_await controller->cancelCapture();
        };
        // The result is discarded and the action ends with false either way; the capture closes
        // only through the completion.
        QCoro::Task<bool> uploading = uploader.upload(std::move(form), std::move(done));
        (void)co_await std::move(uploading);
    }
    controller_.endAction(false);
    uploadTiming_.total = elapsed(clock);
}

}  // namespace kb::views::capture
