/*
 * The capture window's widget: it owns the shell client, analytics, controller, actions and pin
 * board, and builds the stacked child layers that draw the controller's state. Mouse and key
 * events become controller calls, and the controller's changed signal drives refresh, which works
 * out the face parts and updates each layer. The selection layer is repainted only when its box or
 * shade differs from what it last drew. Keys pressed in toolbar widgets pass through the event
 * filter first, and the first paint of an opened overlay is reported back to the controller from
 * the selection layer's painted signal.
 */
#include "views/capture/capture_face.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <cmath>

#include "views/capture/annotation_layer.h"
#include "views/capture/capture_cursors.h"
#include "views/capture/capture_layers.h"
#include "views/capture/export/capture_actions.h"
#include "views/capture/export/compose.h"
#include "views/capture/export/file_names.h"
#include "views/capture/face_rules.h"
#include "views/capture/inline_text_editor.h"
#include "views/capture/magnifier.h"
#include "views/capture/ocr/text_languages.h"
#include "views/capture/pin/pin_window.h"
#include "views/capture/selection_handle.h"
#include "views/capture/status_line.h"
#include "views/capture/toolbar/capture_toolbar.h"
#include "views/capture/toolbar/palette_menu.h"
#include "views/capture/toolbar/toolbar_button.h"
#include "views/capture/tools/tool_table.h"
#include "views/common/local_store.h"
#include "views/common/store_keys.h"

namespace kb::views {

using namespace capture;

namespace {

// Keys without a case become Key::Other, which the capture's key map leaves unhandled.
Key keyOf(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Escape:
            return Key::Escape;
        case Qt::Key_Z:
            return Key::Z;
        case Qt::Key_Y:
            return Key::Y;
        case Qt::Key_C:
            return Key::C;
        case Qt::Key_S:
            return Key::S;
        case Qt::Key_U:
            return Key::U;
        case Qt::Key_T:
            return Key::T;
        case Qt::Key_P:
            return Key::P;
        case Qt::Key_I:
            return Key::I;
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

// Matching by class name counts any subclass of Qt's editable text widgets, so such a field keeps
// its own undo, redo and letters.
bool isTextField(const QWidget* w) {
    return w &&
           (w->inherits("QLineEdit") || w->inherits("QTextEdit") || w->inherits("QPlainTextEdit"));
}

Point pointOf(const QMouseEvent* event) {
    return {event->position().x(), event->position().y()};
}

}  // namespace

// Member order matters: shell_ and analytics_ exist before the controller takes references to
// them, and store_ before actions_, whose file-name callback reads it. Without analytics a
// NoAnalytics stands in, so the controller always gets an object.
CaptureFace::CaptureFace(std::unique_ptr<ShellClient> shell, std::unique_ptr<Analytics> analytics,
                         LocalStore* store, QWidget* parent)
    : QWidget(parent),
      shell_(std::move(shell)),
      analytics_(analytics ? std::move(analytics) : std::make_unique<NoAnalytics>()),
      controller_(std::make_unique<CaptureController>(*shell_, *analytics_)),
      ownStore_(store ? nullptr : LocalStore::inMemory()),
      store_(store ? store : ownStore_.get()),
      actions_(std::make_unique<CaptureActions>(*shell_, *controller_,
                                                [this] { return suggestFileName(*store_); })),
      crosshair_(crosshairCursor()),
      textBeam_(textBeamCursor()) {
    setAccessibleName("Kestrelbay capture selection overlay");
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills the whole rect, so Qt can skip clearing the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Hovering an annotation shows the move cursor.
    setMouseTracking(true);

    // Creation order is the stacking order, bottom first.
    image_ = new StageImageLayer(*controller_, this);
    selection_ = new SelectionLayer(*controller_, this);
    annotations_ = new AnnotationLayer(*controller_, this);
    sizeLabel_ = new SizeLabel(*controller_, this);
    // One selection handle and one annotation handle per entry of kHandles; both arrays hold
    // eight.
    for (std::size_t i = 0; i < kHandles.size(); ++i)
        handles_[i] = new SelectionHandle(kHandles[i], *controller_, this);
    for (std::size_t i = 0; i < kHandles.size(); ++i)
        annotationHandles_[i] = new AnnotationHandle(kHandles[i], *controller_, this);
    textBackdrop_ = new TextEditorBackdrop(*controller_, this);
    textEditor_ = new InlineTextEditor(*controller_, this);
    hint_ = new HintPanel(*controller_, this);
    status_ = new CaptureStatusLine(*controller_, this);
    // A pin copies its picture through the shell as a PNG data URL; a failed encode or conversion
    // copies nothing, and the shell's answer is dropped.
    pins_ = std::make_unique<PinBoard>([this](const QImage& image) {
        auto png = encodePng(image);
        auto dataUrl = png ? pngDataUrl(*png) : Result<std::string>(fail(png.error()));
        if (dataUrl) (void)shell_->copyImageToClipboard(std::move(*dataUrl));
    });
    // The pin opens at the area's top-left corner, rounded to whole pixels and mapped to screen
    // coordinates, on this face's screen.
    actions_->setPinOpener([this](QImage image, Rect area) {
        const QPoint corner =
            mapToGlobal(QPoint(int(std::lround(area.x)), int(std::lround(area.y))));
        pins_->open(std::move(image), corner, screen());
    });
    toolbar_ = new CaptureToolbar(*controller_, *actions_, this);
    for (QWidget* target : toolbar_->focusTargets()) target->installEventFilter(this);
    magnifier_ = new Magnifier(*controller_, this);
    // Moves of the pointer alone redraw just the magnifier, not the whole face.
    connect(controller_.get(), &CaptureController::pointerMoved, magnifier_, &Magnifier::refresh);

    // The text languages are worked out anew at each call from the saved choice (empty when none),
    // the system locale and the installed language data.
    actions_->setLanguageChoice([this] {
        return ocr::chooseLanguages(store_->get(keys::kTextLanguages).value_or(""),
                                    QLocale::system().name().toStdString(),
                                    ocr::installedLanguages(ocr::defaultDataFolder()));
    });

    connect(controller_.get(), &CaptureController::changed, this, &CaptureFace::refresh);
    // The zero-delay timer runs notePainted on a later event-loop turn, after this paint has
    // reached the screen; nothing is queued when the controller no longer waits or the window is
    // hidden.
    connect(selection_, &SelectionLayer::painted, this, [this] {
        // After the paint has been flushed to the screen.
        if (controller_->awaitingFirstPaint() && window()->isVisible())
            QTimer::singleShot(0, controller_.get(), &CaptureController::notePainted);
    });
    controller_->setPaintReady([this] { readyFirstPaint(); });
    // Only the stored string "true" turns the setting on; a missing key or any other value leaves
    // it off.
    controller_->setAlwaysFirstDisplay([this] {
        return store_->get(keys::kAlwaysFirstDisplay) == std::optional<std::string>("true");
    });
    // The stage starts at the widget's current size; resizeEvent keeps it in step afterwards.
    controller_->setStageSize(Size{double(width()), double(height())});
    refresh();
}

CaptureFace::~CaptureFace() = default;

void CaptureFace::readyFirstPaint() {
    // Widgets shown since the last paint are laid out and polished now, not at the expose.
    ensurePolished();
}

// Runs on each controller change. The toolbar is refreshed before the status line, which is placed
// from the toolbar's new geometry; the cursor update passes no point, so the last hover result
// stands.
void CaptureFace::refresh() {
    const EditorState& state = controller_->state();
    const FaceParts parts = faceParts(state);
    refreshStage(state, parts.stage);
    // A shade change repaints the whole selection layer; a moved box repaints only the band
    // showChange works out from the old and new boxes.
    if (parts.stage && (state.selection != shownSelection_ || parts.shade != shadeShown_)) {
        if (parts.shade != shadeShown_)
            selection_->update();
        else
            selection_->showChange(shownSelection_, state.selection);
        shownSelection_ = state.selection;
        shadeShown_ = parts.shade;
    }
    sizeLabel_->refresh();
    refreshHandles(state, parts.handles);
    textBackdrop_->sync();
    textEditor_->sync();
    hint_->refresh();
    toolbar_->refresh();
    std::optional<Rect> toolbarRect;
    if (toolbar_->isVisible())
        toolbarRect = Rect{double(toolbar_->x()), double(toolbar_->y()), double(toolbar_->width()),
                           double(toolbar_->height())};
    status_->refresh(toolbarRect);
    magnifier_->refresh();
    refreshCursor(std::nullopt);
}

// Showing or hiding the stage forgets the drawn selection and shade, so the next pass in refresh
// repaints the selection layer in full.
void CaptureFace::refreshStage(const EditorState&, bool stageShown) {
    if (stageShown != stageShown_) {
        stageShown_ = stageShown;
        image_->setVisible(stageShown);
        selection_->setVisible(stageShown);
        annotations_->setVisible(stageShown);
        shownSelection_.reset();
        shadeShown_ = false;
        selection_->update();
        update();
    }
    if (!stageShown) return;
    // The cache key changes with each newly loaded picture, so the image layer repaints only for a
    // new capture.
    if (controller_->image().cacheKey() != shownImageKey_) {
        shownImageKey_ = controller_->image().cacheKey();
        image_->update();
    }
    annotations_->sync();
}

void CaptureFace::refreshHandles(const EditorState& state, bool selectionHandles) {
    for (SelectionHandle* handle : handles_) {
        // A pressed handle stays shown while it is dragged even when the face parts would hide it;
        // without a selection no handle shows.
        const bool visible = (selectionHandles || handle->isPressed()) && state.selection;
        if (visible) handle->placeOn(*state.selection);
        handle->setVisible(visible);
    }
    // Annotation handles show only while the overlay is active, an annotation is chosen and rectOf
    // gives it a rect.
    const Annotation* chosen = state.session.overlayActive ? state.document.chosen() : nullptr;
    const Rect* rect = chosen ? rectOf(*chosen) : nullptr;
    for (AnnotationHandle* handle : annotationHandles_) {
        if (rect) {
            handle->setType(chosen->type());
            handle->placeOn(*rect);
        }
        handle->setVisible(rect != nullptr);
    }
}

void CaptureFace::refreshCursor(std::optional<Point> hover) {
    // Without a hover point the previous over-annotation result is kept.
    if (hover) overAnnotation_ = controller_->annotationAt(*hover).has_value();
    const Tool tool = controller_->state().tools.tool;
    const bool moving = controller_->state().drag &&
                        std::holds_alternative<AnnotationMove>(*controller_->state().drag);
    // The move cursor wins over the tool's cursor while over an annotation or moving one;
    // comparing with cursor_ skips setting the same cursor twice.
    const FaceCursor wanted = overAnnotation_ || moving                    ? FaceCursor::Move
                              : stageCursor(tool) == StageCursor::TextBeam ? FaceCursor::TextBeam
                                                                           : FaceCursor::Crosshair;
    if (wanted == cursor_) return;
    cursor_ = wanted;
    if (wanted == FaceCursor::Move)
        setCursor(Qt::SizeAllCursor);
    else
        setCursor(wanted == FaceCursor::TextBeam ? textBeam_ : crosshair_);
}

// Only the backdrop colour is drawn here; the layers above draw the picture and everything else.
void CaptureFace::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0x05070a));
}

void CaptureFace::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    controller_->setStageSize(Size{double(width()), double(height())});
    image_->setGeometry(rect());
    selection_->setGeometry(rect());
    annotations_->setGeometry(rect());
    // Forgetting the drawn selection makes refresh repaint the whole selection layer at the new
    // size.
    shownSelection_.reset();
    refresh();
}

void CaptureFace::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The face takes focus unless the inline text editor is open, which keeps its own.
    if (!controller_->state().textEditor) setFocus(Qt::OtherFocusReason);
}

void CaptureFace::mousePressEvent(QMouseEvent* event) {
    // Only the left button starts gestures; pointerHeld_ then routes the moves and the release to
    // that gesture.
    if (event->button() != Qt::LeftButton) return;
    pointerHeld_ = true;
    const Point at = pointOf(event);
    // Annotations lie above the stage and take the presses that land on them.
    if (auto id = controller_->annotationAt(at))
        controller_->pressAnnotation(*id, at);
    else
        controller_->pressStage(at);
}

// While held, moves go to the running gesture; otherwise they feed the hover point and the cursor
// choice.
void CaptureFace::mouseMoveEvent(QMouseEvent* event) {
    if (pointerHeld_) {
        controller_->movePointer(pointOf(event));
    } else {
        controller_->hoverPointer(pointOf(event));
        refreshCursor(pointOf(event));
    }
}

void CaptureFace::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // During a gesture the pointer still belongs to it, so leaving the face does not clear the
    // hover point.
    if (!pointerHeld_) controller_->hoverPointer(std::nullopt);
}

void CaptureFace::mouseReleaseEvent(QMouseEvent* event) {
    // A release of another button, or one without a matching press, is ignored.
    if (event->button() != Qt::LeftButton || !pointerHeld_) return;
    pointerHeld_ = false;
    controller_->releasePointer(pointOf(event));
    refreshCursor(pointOf(event));
}

bool CaptureFace::handleKey(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Meta counts as Control too, so either modifier gives the Ctrl shortcuts.
    const KeyInput key{
        .key = keyOf(event->key()),
        .shift = mods.testFlag(Qt::ShiftModifier),
        .control = mods.testFlag(Qt::ControlModifier) || mods.testFlag(Qt::MetaModifier)};
    // The focused widget decides whether typing is going on; for keys coming through the event
    // filter it is the toolbar widget.
    return controller_->pressKey(key, isTextField(QApplication::focusWidget()));
}

void CaptureFace::keyPressEvent(QKeyEvent* event) {
    // Keys the capture does not handle get QWidget's default handling.
    if (handleKey(event))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

bool CaptureFace::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Alt+Down and Alt+Up open a focused style list, as they do everywhere else.
        if (qobject_cast<QComboBox*>(watched) && key->modifiers().testFlag(Qt::AltModifier))
            return false;
        // A key the capture handles is swallowed before the toolbar widget sees it; any other key
        // reaches the widget as usual.
        if (handleKey(key)) return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kb::views
