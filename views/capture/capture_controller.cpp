#include "views/capture/capture_controller.h"

#include <QCoroTimer>
#include <QPointer>
#include <chrono>

#include "shell_client/shell_client.h"
#include "views/capture/capture_image.h"
#include "views/capture/magnifier_rules.h"
#include "views/capture/render/screen_geometry.h"
#include "views/common/analytics.h"

namespace kb::views::capture {

using namespace std::chrono_literals;

namespace {
constexpr auto kHideWait = 80ms;

// The captured pixel under a stage point, as the loupe shows it.
std::optional<Rgb8> pixelColorAt(const QImage& image, std::optional<Point> stagePoint, Size stage) {
    if (image.isNull() || !stagePoint) return std::nullopt;
    const auto pixel = physicalPixel(*stagePoint, stage, image.width(), image.height());
    if (!pixel) return std::nullopt;
    const QRgb rgb = image.pixel(pixel->x, pixel->y);
    return Rgb8{std::uint8_t(qRed(rgb)), std::uint8_t(qGreen(rgb)), std::uint8_t(qBlue(rgb))};
}
}  // namespace

CaptureController::CaptureController(ShellClient& shell, Analytics& analytics, QObject* parent)
    : QObject(parent), shell_(shell), analytics_(analytics) {
    firstPaintLimit_.setSingleShot(true);
    firstPaintLimit_.setInterval(kFirstPaintLimit);
    connect(&firstPaintLimit_, &QTimer::timeout, this, [this] {
        if (!awaitingFirstPaint_) return;
        awaitingFirstPaint_ = false;
        trace_.finish("not painted in time");
    });
}

QCoro::Task<> CaptureController::load() {
    QPointer self(this);
    // The control socket may ask after the capture view is gone.
    shell_.exposeState("editor",
                       [self] { return self ? editorStateJson(self->state_) : json::Value(); });
    (void)shell_.listen(events::kCaptureShortcut, [self](const json::Value&) {
        if (self) self->toggleCapture();
    });
    (void)shell_.listen(events::kCancelCapture, [self](const json::Value&) {
        if (self) self->cancelCapture();
    });
    auto displays = co_await shell_.listDisplays();
    if (!self) co_return;
    state_.session.nativeCaptureAvailable = displays.ok();
    if (displays && !displays->empty()) state_.session.displayIndex = displays->front().index;
}

GuardedTask CaptureController::toggleCapture() {
    if (state_.session.overlayActive || state_.session.busy)
        co_await cancelCapture();
    else
        co_await startCapture();
}

GuardedTask CaptureController::startCapture() {
    analytics_.report("capture_started");
    if (!state_.session.nativeCaptureAvailable) {
        // There is no screen picker to fall back on.
        state_.status = "Screen capture is not available in this environment";
        commit();
        co_return;
    }
    trace_.start();
    beginCapture(state_);
    ++overlayEpoch_;
    commit();

    // The display where the user is when the trigger arrives, else the first listed.
    std::uint64_t displayIndex = state_.session.displayIndex;
    if (!alwaysFirstDisplay_ || !alwaysFirstDisplay_()) {
        auto underPointer = co_await shell_.pointerDisplay();
        if (underPointer && *underPointer) displayIndex = **underPointer;
        trace_.mark("pointer");
    }

    // Answered once the window is off the screen: at once when it was not on it.
    (void)co_await shell_.prepareCaptureWindow();  // a failure is ignored
    trace_.mark("prepare");

    auto capture = co_await shell_.captureDisplay(displayIndex);
    trace_.mark("capture");
    if (!capture) {
        reset();
        state_.status = "Native capture failed";
        trace_.finish("capture failed");
    } else if (state_.session.cancelRequested) {
        reset();  // the picture is dropped; the overlay never comes up
        trace_.finish("cancelled");
    } else {
        loadCapture(std::move(*capture));
    }
    state_.session.busy = false;
    commit();
}

void CaptureController::loadCapture(CaptureResult capture) {
    // The shell's frame as it is; only a shell that answered in JSON sends a data URL.
    CapturedFrame frame =
        capture.frame ? std::move(*capture.frame) : decodeCaptureFrame(capture.dataUrl, &trace_);
    const std::string label = "Captured display " + std::to_string(capture.displayIndex + 1);
    capture::loadCapture(state_, std::move(frame), label,
                         Size{double(capture.width), double(capture.height)});
    ++overlayEpoch_;
    image_ = frameImage(*state_.session.captureImage, &trace_);
    if (image_.isNull()) {
        trace_.finish("unreadable image");
        return;  // never loaded: the overlay stays off and the next trigger cancels
    }
    state_.session.imageLoaded = true;
    state_.session.naturalSize = Size{double(image_.width()), double(image_.height())};
    ++overlayEpoch_;
}

GuardedTask CaptureController::switchOverlayOn() {
    state_.session.overlayShown = true;
    // A cancel still in its hide pause has not reset the editor yet, but has asked to stop.
    if (state_.session.cancelRequested) {
        trace_.finish("dropped");
        co_return;  // not retried: overlayShown stays set for this capture
    }
    // The picture is decoded and laid out; the face readies what its first paint needs
    // while the window is still hidden, so that mapping it is all that is left.
    if (paintReady_) paintReady_();
    trace_.mark("ready");
    // The window may be painted before the answer comes back.
    awaitingFirstPaint_ = true;
    const std::uint64_t epoch = overlayEpoch_;
    Status shown = co_await shell_.setCaptureOverlay(true);
    trace_.mark("map");
    if (!shown) {
        awaitingFirstPaint_ = false;
        state_.status = "Could not open capture overlay";
        trace_.finish("overlay failed");
        commit();
        co_return;
    }
    // The first expose paints the face: that is the overlay on the screen. A window
    // manager that never exposes it does not leave the capture waiting for it.
    if (awaitingFirstPaint_ && epoch == overlayEpoch_) firstPaintLimit_.start();
}

GuardedTask CaptureController::cancelCapture() {
    state_.session.cancelRequested = true;
    // Text still being read belongs to the capture that is closing: nothing is copied.
    if (runner_ && state_.session.busyAction == CaptureAction::CopyText) runner_->stop();
    trace_.finish("cancelled");
    if (state_.session.overlayActive) {
        (void)co_await shell_.setCaptureOverlay(false);  // a failure is ignored
        co_await QCoro::sleepFor(kHideWait);
    }
    reset();
    state_.status = "Ready";
    commit();
}

void CaptureController::reset() {
    resetEditor(state_);
    image_ = QImage();
    awaitingFirstPaint_ = false;
    firstPaintLimit_.stop();
    ++overlayEpoch_;
}

void CaptureController::commit() {
    applyStandingRule(state_);
    // The face draws the state first, so that the overlay comes up showing it.
    emit changed();
    if (state_.session.overlayActive && state_.session.captureImage && state_.session.imageLoaded &&
        !state_.session.overlayShown)
        switchOverlayOn();
}

bool CaptureController::beginAction(CaptureAction action) {
    if (!state_.session.captureImage || state_.session.busy) return false;
    state_.session.busy = true;
    state_.session.busyAction = action;
    commit();
    return true;
}

void CaptureController::endAction(bool closeCapture) {
    if (closeCapture) reset();
    state_.session.busyAction.reset();
    state_.session.busy = false;
    commit();
}

void CaptureController::setStatus(std::string status) {
    state_.status = std::move(status);
    emit changed();
}

void CaptureController::notePainted() {
    if (!awaitingFirstPaint_) return;
    awaitingFirstPaint_ = false;
    firstPaintLimit_.stop();
    trace_.mark("paint");
    trace_.finish("shown");
    emit overlayPainted();
}

Point CaptureController::toStage(Point client) const {
    return capture::stagePoint(client, Rect{0, 0, stage_.width, stage_.height});
}

bool CaptureController::pressStage(Point client) {
    pointer_ = toStage(client);
    const bool started = editor_.pressStage(toStage(client));
    commit();
    return started;
}

bool CaptureController::pressAnnotation(const std::string& id, Point client) {
    const bool started = editor_.pressAnnotation(id, toStage(client));
    commit();
    return started;
}

bool CaptureController::pressSelectionHandle(Handle handle) {
    const bool started = editor_.pressSelectionHandle(handle);
    if (started) commit();
    return started;
}

bool CaptureController::pressAnnotationHandle(Handle handle) {
    const bool started = editor_.pressAnnotationHandle(handle);
    if (started) commit();
    return started;
}

void CaptureController::hoverPointer(std::optional<Point> client) {
    pointer_ = client ? std::optional(toStage(*client)) : std::nullopt;
    emit pointerMoved();
}

GuardedTask CaptureController::copyColorUnderPointer() {
    const auto color = pixelColorAt(image_, pointer_, stage_);
    if (!color) co_return;
    const std::string hex = hexColor(*color);
    Status copied = co_await shell_.copyTextToClipboard(hex);
    setStatus(copied ? "Copied " + hex : "Copy colour failed");
}

void CaptureController::movePointer(Point client) {
    pointer_ = toStage(client);
    emit pointerMoved();
    if (!state_.drag) return;
    editor_.movePointer(toStage(client));
    commit();
}

void CaptureController::releasePointer(Point client) {
    if (!state_.drag) return;
    editor_.releasePointer(toStage(client));
    commit();
}

std::optional<std::string> CaptureController::annotationAt(Point client) const {
    if (!state_.session.captureImage) return std::nullopt;
    const Annotation* hit = state_.document.hitTest(toStage(client), hitsAnnotation);
    return hit ? std::optional(hit->id) : std::nullopt;
}

void CaptureController::selectTool(Tool tool) {
    editor_.selectTool(tool);
    commit();
}

void CaptureController::setTextValue(std::string value) {
    editor_.setTextValue(std::move(value));
    emit changed();
}

void CaptureController::commitText() {
    if (!state_.textEditor) return;
    editor_.commitText();
    commit();
}

void CaptureController::cancelText() {
    if (!state_.textEditor) return;
    editor_.cancelText();
    commit();
}

void CaptureController::undo() {
    editor_.undo();
    commit();
}

void CaptureController::redo() {
    if (editor_.redo()) commit();
}

void CaptureController::clearEditor() {
    editor_.clear();
    commit();
}

void CaptureController::edit(const std::function<void(EditorController&)>& change) {
    change(editor_);
    commit();
}

bool CaptureController::pressKey(const KeyInput& key, bool typingIntoField) {
    const KeyContext context{
        .overlayActive = state_.session.overlayActive,
        .typingIntoField = typingIntoField || state_.textEditor.has_value(),
        .selectionPresent = state_.selection.has_value(),
        .capturePresent = state_.session.captureImage.has_value(),
        .busy = state_.session.busy,
        .stoppableAction = state_.session.busyAction == CaptureAction::CopyText};
    const std::optional<Command> command = classifyKey(key, context);
    if (!command) return false;
    if (*command == Command(EditorCommand::Nudge)) {
        state_.selection =
            nudgeSelection(state_.selection, {*arrowOf(key.key), key.shift, key.control}, stage_);
        commit();
        return true;
    }
    return run(*command);
}

bool CaptureController::run(const Command& command) {
    if (const auto* action = std::get_if<CaptureAction>(&command)) {
        if (!offers(*action)) return false;
        runner_->run(*action);
        return true;
    }
    switch (std::get<EditorCommand>(command)) {
        case EditorCommand::Cancel:
            cancelCapture();
            return true;
        case EditorCommand::Undo:
            undo();
            return true;
        case EditorCommand::Redo:
            redo();
            return true;
        case EditorCommand::Clear:
            clearEditor();
            return true;
        case EditorCommand::Nudge:
            return false;  // needs its arrow key: see pressKey
        case EditorCommand::StopAction:
            return runner_ && runner_->stop();
        case EditorCommand::CopyColor:
            if (!pixelColorAt(image_, pointer_, stage_)) return false;
            copyColorUnderPointer();
            return true;
    }
    return false;
}

void CaptureController::setActionRunner(ActionRunner* runner) {
    runner_ = runner;
    emit changed();
}

}  // namespace kb::views::capture
