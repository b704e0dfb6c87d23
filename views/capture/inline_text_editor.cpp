/*
 * Shows the one-line field for typing text and callout annotations over the capture face and
 * mirrors every user edit into the controller. sync runs after state changes: it opens, restyles
 * and places the field from the state's text editor, or hides it and hands the focus back to the
 * face once that editor is gone. Keys and focus loss become commit, cancel and nudge calls on the
 * controller, and openings_ counts each opening so that a deferred commit acts only on the opening
 * it was made for.
 */
#include "views/capture/inline_text_editor.h"

#include <QGraphicsEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <cmath>

#include "views/capture/capture_controller.h"
#include "views/capture/capture_keys.h"
#include "views/capture/render/paint_support.h"
#include "views/capture/render/screen_geometry.h"

namespace kb::views::capture {

namespace {

// Draws the field's text, caret and placeholder with a one-pixel white outline on four
// sides, as text annotations are drawn.
class WhiteOutlineEffect : public QGraphicsEffect {
  public:
    using QGraphicsEffect::QGraphicsEffect;

  protected:
    // Grows the painted area by one pixel on every side so the outline is not clipped.
    QRectF boundingRectFor(const QRectF& rect) const override {
        return rect.adjusted(-1, -1, 1, 1);
    }
    void draw(QPainter* painter) override {
        QPoint offset;
        const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset);
        if (source.isNull()) return;
        QPixmap white(source.size());
        white.setDevicePixelRatio(source.devicePixelRatio());
        white.fill(Qt::transparent);
        {
            QPainter p(&white);
            p.drawPixmap(0, 0, source);
            // SourceIn keeps the source's alpha but paints white, giving a white silhouette of the
            // text.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(white.rect(), Qt::white);
        }
        const QTransform restore = painter->worldTransform();
        // The pixmap comes in device coordinates, so it is drawn with an identity transform and
        // the old transform is put back afterwards.
        painter->setWorldTransform(QTransform());
        for (QPoint d : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)})
            painter->drawPixmap(offset + d, white);
        painter->drawPixmap(offset, source);
        painter->setWorldTransform(restore);
    }
};

std::optional<Key> arrowKey(int key) {
    switch (key) {
        case Qt::Key_Up:
            return Key::ArrowUp;
        case Qt::Key_Right:
            return Key::ArrowRight;
        case Qt::Key_Down:
            return Key::ArrowDown;
        case Qt::Key_Left:
            return Key::ArrowLeft;
        default:
            return std::nullopt;
    }
}

}  // namespace

InlineTextEditor::InlineTextEditor(CaptureController& controller, QWidget* face)
    : QLineEdit(face), controller_(controller) {
    setFrame(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    hide();
    // textEdited fires only for the user's own edits, so the setText in sync does not echo back
    // into the controller.
    connect(this, &QLineEdit::textEdited, this,
            [this](const QString& text) { controller_.setTextValue(text.toStdString()); });
}

void InlineTextEditor::sync() {
    const EditorState& state = controller_.state();
    if (!state.textEditor) {
        // Closing happens once; later syncs without an editor leave a closed field alone.
        if (!open_) return;
        open_ = false;
        hide();  // the face takes the focus back
        if (QWidget* face = parentWidget()) face->setFocus(Qt::OtherFocusReason);
        return;
    }
    const bool callout = state.textEditor->kind == TextKind::Callout;
    const Style& style = state.tools.style;
    const TextEditorLook& look = callout ? kCalloutEditorLook : kTextEditorLook;
    setAccessibleName(callout ? "Type callout annotation" : "Type text annotation");
    setPlaceholderText(callout ? "Callout..." : "Type...");
    setFont(annotationFont(style.fontSize, 800));
    const QColor ink = callout ? QColor(0x11, 0x18, 0x27) : qColor(style.color);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, ink);
    QColor placeholder = ink;
    placeholder.setAlphaF(0.72f);
    palette.setColor(QPalette::PlaceholderText, placeholder);
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Window, Qt::transparent);
    setPalette(palette);
    // The border is rounded to whole pixels and added to the padding on both sides, so the typed
    // text starts inside the box drawn behind the field.
    const int inset = int(std::lround(look.border));
    setTextMargins(int(look.padX) + inset, 0, int(look.padX) + inset, 0);
    if (callout) {
        // Callouts are drawn without an outline; a text field creates its outline effect once and
        // keeps it, the widget owning it.
        setGraphicsEffect(nullptr);
    } else if (!graphicsEffect()) {
        setGraphicsEffect(new WhiteOutlineEffect(this));
    }
    setGeometry(textEditorBox(callout, state.textEditor->at, style.fontSize).toAlignedRect());
    // Text, show and focus happen only on opening, so later syncs restyle and move the field
    // without resetting what is being typed.
    if (!open_) {
        open_ = true;
        ++openings_;
        setText(QString::fromStdString(state.textEditor->value));
        show();
        setFocus(Qt::OtherFocusReason);
    }
}

void InlineTextEditor::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers();
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            event->accept();
            controller_.commitText();
            return;
        case Qt::Key_Escape:
            event->accept();
            controller_.cancelText();
            return;
        default:
            break;
    }
    if (auto arrow = arrowKey(event->key())) {
        event->accept();
        const KeyInput key{
            .key = *arrow,
            .shift = mods.testFlag(Qt::ShiftModifier),
            .control = mods.testFlag(Qt::ControlModifier) || mods.testFlag(Qt::MetaModifier)};
        controller_.pressKey(key, true);
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void InlineTextEditor::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // The field's own menu keeps it open.
    if (!open_ || event->reason() == Qt::PopupFocusReason) return;
    if (event->reason() == Qt::MouseFocusReason) {
        // A press elsewhere commits by itself, and a press on the stage then does
        // nothing more; commit afterwards only if nothing did.
        // Only this opening of the field: a later one is not committed by it.
        QPointer self(this);
        const std::uint64_t opening = openings_;
        // Runs after the press has been handled: by then the press may have committed and closed
        // the field, or a new opening may have begun, and either case leaves the timer with
        // nothing to do.
        QTimer::singleShot(0, this, [self, opening] {
            if (self && self->open_ && self->openings_ == opening) self->controller_.commitText();
        });
        return;
    }
    // Tab, a window switch or any other reason for losing the focus commits at once.
    controller_.commitText();
}

}  // namespace kb::views::capture
