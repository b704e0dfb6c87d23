#include "views/capture/export/capture_actions.h"

#include <QCoroTimer>
#include <QPointer>
#include <chrono>

#include "shell_client/shell_client.h"
#include "views/capture/capture_controller.h"
#include "views/capture/export/compose.h"

namespace kb::views::capture {

using namespace std::chrono_literals;

namespace {
// Lets the hidden overlay leave the screen before a dialog or the file system is asked.
constexpr auto kHideWait = 80ms;
}  // namespace

CaptureActions::CaptureActions(ShellClient& shell, CaptureController& controller,
                               NameMaker makeName, QObject* parent)
    : QObject(parent), shell_(shell), controller_(controller), makeName_(std::move(makeName)) {}

Result<std::vector<std::uint8_t>> CaptureActions::exportPng() const {
    return composeCapturePng(controller_.state(), controller_.image(), controller_.stageSize());
}

QCoro::Task<> CaptureActions::copyImage() {
    if (!controller_.beginAction(BusyAction::Copy)) co_return;
    QPointer self(this);
    auto png = exportPng();
    Result<std::string> dataUrl = png ? pngDataUrl(*png) : Result<std::string>(fail(png.error()));
    std::string status;
    if (!dataUrl) {
        status = dataUrl.error();
    } else {
        Status copied = co_await shell_.copyImageToClipboard(std::move(*dataUrl));
        if (!self) co_return;
        status = copied ? "Image copied" : "Copy image failed";
    }
    controller_.setStatus(std::move(status));
    controller_.endAction(false);
}

QCoro::Task<> CaptureActions::quickSave() {
    return save(Save::Quick);
}

QCoro::Task<> CaptureActions::saveAs() {
    return save(Save::Dialog);
}

QCoro::Task<> CaptureActions::save(Save kind) {
    if (!controller_.beginAction(kind == Save::Quick ? BusyAction::QuickSave : BusyAction::SaveAs))
        co_return;
    QPointer self(this);
    auto png = exportPng();
    Result<std::string> dataUrl = png ? pngDataUrl(*png) : Result<std::string>(fail(png.error()));
    bool overlayOff = false;
    std::string status;
    if (!dataUrl) {
        status = dataUrl.error();
    } else {
        (void)co_await shell_.setCaptureOverlay(false);  // a failure is ignored
        if (!self) co_return;
        overlayOff = true;
        co_await QCoro::sleepFor(kHideWait);
        if (!self) co_return;
        std::string name = makeName_();
        if (kind == Save::Quick) {
            auto saved = co_await shell_.saveCaptureQuick(std::move(*dataUrl), std::move(name));
            if (!self) co_return;
            status = saved ? "Saved to " + saved->path : "Quick save failed";
        } else {
            auto saved = co_await shell_.saveCaptureToDisk(std::move(*dataUrl), std::move(name));
            if (!self) co_return;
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
        if (!self) co_return;
        co_await QCoro::sleepFor(kHideWait);
        if (!self) co_return;
    }
    controller_.endAction(true);
}

}  // namespace kb::views::capture
