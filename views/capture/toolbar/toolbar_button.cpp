/*
 * Paints the square toolbar buttons and the colour swatch they share with the palette. The colours
 * are chosen on each paint: a disabled button is faded, hover picks the hover fill, and the active
 * state replaces the look with the accent colours. The content is a swatch if one is set, else an
 * icon set with setIcon, else the named glyph, whose pixmap is cached for the last ink colour
 * asked for. Return or Enter clicks the button, and the arrow keys go to the parent.
 */
#include "views/capture/toolbar/toolbar_button.h"

#include <QKeyEvent>
#include <QPainter>

#include "views/common/icons.h"

namespace kb::views::capture {

namespace {
const QColor kActiveGlyph(0xec, 0xfe, 0xff);

QColor white(int alpha) {
    return QColor(255, 255, 255, alpha);
}
}  // namespace

// A dark ring of radius 8.5 surrounds the filled circle of radius 7.5 with its light border.
void paintSwatch(QPainter& p, QPointF centre, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x05, 0x07, 0x0a, 0xb8), 1));
    p.drawEllipse(centre, 8.5, 8.5);
    p.setBrush(color);
    p.setPen(QPen(white(0x9e), 1));
    p.drawEllipse(centre, 7.5, 7.5);
    p.restore();
}

ToolbarButton::ToolbarButton(Kind kind, const QString& label, const QString& glyph, QWidget* parent)
    : QAbstractButton(parent),
      kind_(kind),
      glyphName_(glyph),
      look_{white(0x0e), white(0x24), white(0x29)} {
    setToolTip(label);
    setAccessibleName(label);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    setFixedSize(kSize, kSize);
    setAttribute(Qt::WA_Hover);
}

void ToolbarButton::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    update();
}

void ToolbarButton::setSwatch(std::optional<QColor> color) {
    if (color == swatch_) return;
    swatch_ = color;
    update();
}

void ToolbarButton::setLook(Look look) {
    look_ = look;
    update();
}

const QPixmap& ToolbarButton::glyph(const QColor& color) {
    // The pixmap is rebuilt only on first use or when the ink changes, and it is made at the
    // widget's device pixel ratio.
    if (glyphPixmap_.isNull() || color != glyphColor_) {
        glyphColor_ = color;
        glyphPixmap_ = iconPixmap(glyphName_, color, kGlyphSize, devicePixelRatioF());
    }
    return glyphPixmap_;
}

void ToolbarButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) p.setOpacity(0.58);
    const double radius = kind_ == Kind::Tool ? 6 : 7;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Hover shows only on an enabled button. The active state below replaces fill, border and ink
    // whatever the look is.
    QColor fill = underMouse() && isEnabled() ? look_.hover : look_.fill;
    QColor border = look_.border;
    QColor ink = Qt::white;
    if (active_) {
        fill = QColor(kToolbarAccent.red(), kToolbarAccent.green(), kToolbarAccent.blue(), 0x33);
        border = kToolbarAccent;
        ink = kActiveGlyph;
    }
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, radius, radius);
    if (hasFocus()) {
        // Where the keyboard is.
        p.setPen(QPen(kToolbarAccent, 2));
        p.setBrush(Qt::NoBrush);
        // Inset by 1 so the 2 px focus pen stays inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
    }
    const QPointF centre = QRectF(rect()).center();
    if (swatch_) {
        paintSwatch(p, centre, *swatch_);
        return;
    }
    // The box is centred: on the 28 px button the 17 px box starts at (5.5, 5.5).
    const QRectF glyphBox(centre.x() - kGlyphSize / 2.0, centre.y() - kGlyphSize / 2.0, kGlyphSize,
                          kGlyphSize);
    if (!icon().isNull()) {
        icon().paint(&p, glyphBox.toAlignedRect());
        return;
    }
    p.drawPixmap(glyphBox.topLeft(), glyph(ink));
}

void ToolbarButton::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter pressed with Shift, Ctrl or another modifier falls through to the base class
            // and does not click.
            if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
                animateClick();
                return;
            }
            break;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
            event->ignore();
            return;
        default:
            break;
    }
    QAbstractButton::keyPressEvent(event);
}

void ToolbarButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    // Repaints so the fill switches between hover and normal.
    update();
}

void ToolbarButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    update();
}

}  // namespace kb::views::capture
