#include "views/capture/capture_face.h"

#include <QApplication>
#include <QCoroTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <chrono>

#include "views/capture/capture_cursors.h"
#include "views/capture/capture_layers.h"
#include "views/capture/face_rules.h"
#include "views/capture/selection_handle.h"

namespace kb::views {

using namespace capture;

namespace {

Key keyOf(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Escape:
            return Key::Escape;
        case Qt::Key_Z:
            return Key::Z;
        case Qt::Key_C:
            return Key::C;
        case Qt::Key_S:
            return Key::S;
        case Qt::Key_U:
            return Key::U;
        case Qt::Key_Up:
            return Key::ArrowUp;
        case Qt::Key_Right:
            return Key::ArrowRight;
        case Qt::Key_Down:
            return Key::ArrowDown;
        case Qt::Key_Left:
            return Key::ArrowLeft;
        default:
            return Key::Other;
    }
}

bool isTextField(const QWidget* w) {
    return w &&
           (w->inherits("QLineEdit") || w->inherits("QTextEdit") || w->inherits("QPlainTextEdit"));
}

Point pointOf(const QMouseEvent* event) {
    return {event->position().x(), event->position().y()};
}

}  // namespace

CaptureFace::CaptureFace(std::unique_ptr<ShellClient> shell, std::unique_ptr<Analytics> analytics,
                         QWidget* parent)
    : QWidget(parent),
      shell_(std::move(shell)),
      analytics_(analytics ? std::move(analytics) : std::make_unique<NoAnalytics>()),
      controller_(std::make_unique<CaptureController>(*shell_, *analytics_)),
      crosshair_(crosshairCursor()),
      textBeam_(textBeamCursor()) {
    setAccessibleName("Kestrelbay capture selection overlay");
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);

    // Creation order is the stacking order, bottom first.
    image_ = new StageImageLayer(*controller_, this);
    selection_ = new SelectionLayer(*controller_, this);
    sizeLabel_ = new SizeLabel(*controller_, this);
    for (std::size_t i = 0; i < kHandles.size(); ++i)
        handles_[i] = new SelectionHandle(kHandles[i], *controller_, this);
    hint_ = new HintPanel(*controller_, this);

    connect(controller_.get(), &CaptureController::changed, this, &CaptureFace::refresh);
    connect(selection_, &SelectionLayer::painted, this, [this] {
        // After the paint has been flushed to the screen.
        if (controller_->awaitingFirstPaint() && window()->isVisible())
            QTimer::singleShot(0, controller_.get(), &CaptureController::notePainted);
    });
    controller_->setFrameWait([this] { return nextFrame(); });
    controller_->setStageSize(Size{double(width()), double(height())});
    refresh();
    controller_->load();
}

CaptureFace::~CaptureFace() = default;

QCoro::Task<> CaptureFace::nextFrame() {
    update();
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

void CaptureFace::refresh() {
    const EditorState& state = controller_->state();
    const FaceParts parts = faceParts(state);
    image_->setVisible(parts.stage);
    selection_->setVisible(parts.stage);
    if (parts.stage) {
        if (controller_->image().cacheKey() != shownImageKey_) {
            shownImageKey_ = controller_->image().cacheKey();
            image_->update();
        }
        selection_->update();
    }
    sizeLabel_->refresh();
    for (SelectionHandle* handle : handles_) {
        const bool visible = (parts.handles || handle->isPressed()) && state.selection;
        if (visible) handle->placeOn(*state.selection);
        handle->setVisible(visible);
    }
    hint_->refresh();
    setCursor(stageCursor(state.tool) == StageCursor::TextBeam ? textBeam_ : crosshair_);
    update();
}

void CaptureFace::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0x05070a));
}

void CaptureFace::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    controller_->setStageSize(Size{double(width()), double(height())});
    image_->setGeometry(rect());
    selection_->setGeometry(rect());
    refresh();
}

void CaptureFace::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
}

void CaptureFace::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressedOnStage_ = true;
    controller_->pressStage(pointOf(event));
}

void CaptureFace::mouseMoveEvent(QMouseEvent* event) {
    if (pressedOnStage_) controller_->moveStage(pointOf(event));
}

void CaptureFace::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressedOnStage_) return;
    pressedOnStage_ = false;
    controller_->releaseStage(pointOf(event));
}

void CaptureFace::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers();
    const KeyInput key{
        .key = keyOf(event->key()),
        .shift = mods.testFlag(Qt::ShiftModifier),
        .control = mods.testFlag(Qt::ControlModifier) || mods.testFlag(Qt::MetaModifier)};
    if (controller_->pressKey(key, isTextField(QApplication::focusWidget())))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

}  // namespace kb::views
