#include "views/capture/export/capture_actions.h"

#include <QCoroTimer>
#include <QElapsedTimer>

#include "shell_client/shell_client.h"
#include "views/capture/export/compose.h"

namespace kb::views::capture {

using namespace std::chrono_literals;

namespace {
// Lets the hidden overlay leave the screen before a dialog or the file system is asked.
constexpr auto kHideWait = 80ms;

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
          return composeCapturePng(controller_.state(), controller_.image(),
                                   controller_.stageSize());
      }) {
    controller_.setActionRunner(this);
}

CaptureActions::~CaptureActions() {
    controller_.dropActionRunner(this);
}

void CaptureActions::setUploader(CaptureUploader uploader) {
    uploader_ = std::move(uploader);
    controller_.actionsChanged();
}

Result<std::vector<std::uint8_t>> CaptureActions::exportPng() const {
    return exporter_();
}

bool CaptureActions::offers(CaptureAction action) const {
    return action != CaptureAction::Upload || (uploader_.tokenSaved && uploader_.upload);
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
    }
}

GuardedTask CaptureActions::copyImage() {
    if (!controller_.beginAction(CaptureAction::Copy)) co_return;
    auto png = exportPng();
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
    auto png = exportPng();
    Result<std::string> dataUrl = png ? pngDataUrl(*png) : Result<std::string>(fail(png.error()));
    bool overlayOff = false;
    std::string status;
    if (!dataUrl) {
        status = dataUrl.error();
    } else {
        (void)co_await shell_.setCaptureOverlay(false);  // a failure is ignored
        overlayOff = true;
        co_await QCoro::sleepFor(kHideWait);
        std::string name = makeName_();
        if (kind == Save::Quick) {
            auto saved = co_await shell_.saveCaptureQuick(std::move(*dataUrl), std::move(name));
            status = saved ? "Saved to " + saved->path : "Quick save failed";
        } else {
            auto saved = co_await shell_.saveCaptureToDisk(std::move(*dataUrl), std::move(name));
            if (!saved)
                status = "Save failed";
            else if (*saved)
                status = "Saved to " + (*saved)->path;
            else
                status = "Save cancelled";
        }
    }
    controller_.setStatus(std::move(status));
    if (!overlayOff) {
        (void)co_await shell_.setCaptureOverlay(false);
        co_await QCoro::sleepFor(kHideWait);
    }
    controller_.endAction(true);
}

QCoro::Task<std::string> CaptureActions::uploadButtonTitle() {
    if (!uploader_.tokenSaved) co_return std::string(kUploadButtonTitle);
    // The uploader is copied: this object may be gone when the answer comes.
    const auto tokenSaved = uploader_.tokenSaved;
    const bool saved = co_await tokenSaved();
    co_return std::string(saved ? kUploadButtonTitle : kUploadNeedsTokenTitle);
}

GuardedTask CaptureActions::upload() {
    const EditorState& state = controller_.state();
    if (!offers(CaptureAction::Upload) || !state.session.captureImage || state.session.busy)
        co_return;
    const CaptureUploader uploader = uploader_;
    QElapsedTimer clock;
    clock.start();

    const bool saved = co_await uploader.tokenSaved();
    if (!saved) {
        controller_.setStatus(std::string(cloud::status::kNoToken));
        co_return;
    }
    // The token read may have taken a moment: an action or a cancel may have come first.
    if (!controller_.beginAction(CaptureAction::Upload)) co_return;

    QElapsedTimer exportClock;
    exportClock.start();
    Result<std::vector<std::uint8_t>> png = exportPng();
    uploadTiming_.exportPng = elapsed(exportClock);
    if (!png) {
        controller_.setStatus(png.error().empty() ? std::string(kUploadFailedStatus) : png.error());
    } else {
        cloud::UploadForm form{
            std::string(kUploadTitle), makeName_(), "image/png",
            QByteArray(reinterpret_cast<const char*>(png->data()), qsizetype(png->size()))};
        // Named before the await: the compiler may destroy a temporary of an awaited
        // call twice.
        QPointer<CaptureController> controller(&controller_);
        cloud::CloudClient::Completion done = [controller]() -> QCoro::Task<> {
            if (controller) co_await controller->cancelCapture();
        };
        QCoro::Task<bool> uploading = uploader.upload(std::move(form), std::move(done));
        (void)co_await std::move(uploading);
    }
    controller_.endAction(false);
    uploadTiming_.total = elapsed(clock);
}

}  // namespace kb::views::capture
