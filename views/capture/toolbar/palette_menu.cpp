/*
 * Builds a grid of colour buttons that sets the capture's current colour. PaletteMenu creates one
 * PaletteOption per palette entry when it is built and starts hidden. Each option's click runs an
 * edit on the controller that sets that colour. The owner calls refresh with the palette button's
 * rectangle and whether the menu should be open; refresh marks the option that matches the
 * editor's colour and places the menu beside the button. Both the options and the menu pass the
 * arrow keys on to the capture.
 */
#include "views/capture/toolbar/palette_menu.h"

#include <QKeyEvent>
#include <QPainter>
#include <algorithm>

#include "views/capture/capture_controller.h"
#include "views/capture/render/paint_support.h"
#include "views/capture/toolbar/toolbar_button.h"

namespace kb::views::capture {

namespace {
constexpr int kOption = 28;
constexpr int kGap = 5;
constexpr int kMenuPadding = 7;
constexpr int kColumns = 3;
}  // namespace

PaletteOption::PaletteOption(const PaletteEntry& entry, QWidget* parent)
    : QAbstractButton(parent), color_(entry.color) {
    const QString name = QString::fromUtf8(entry.name.data(), qsizetype(entry.name.size()));
    setAccessibleName(name);
    setToolTip(name);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    setFixedSize(kOption, kOption);
}

void PaletteOption::setCurrent(bool current) {
    if (current == current_) return;
    current_ = current;
    update();
}

void PaletteOption::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px stroke on pixel centres so it draws sharp.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A focused option gets a 2 px ring, and only the current colour also gets the faint accent
    // fill.
    if (current_ || hasFocus()) {
        p.setPen(QPen(kToolbarAccent, hasFocus() ? 2 : 1));
        p.setBrush(current_ ? QColor(kToolbarAccent.red(), kToolbarAccent.green(),
                                     kToolbarAccent.blue(), 0x29)
                            : QColor(Qt::transparent));
        p.drawRoundedRect(box, 6, 6);
    }
    paintSwatch(p, QRectF(rect()).center(), qColor(color_));
}

void PaletteOption::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        animateClick();
        return;
    }
    // Qt's key codes for Left, Up, Right and Down are consecutive, so this range covers exactly
    // the four arrows.
    if (event->key() >= Qt::Key_Left && event->key() <= Qt::Key_Down) {
        event->ignore();  // the capture moves the selection with the arrows
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

PaletteMenu::PaletteMenu(CaptureController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setAccessibleName("Color palette");
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_NoMousePropagation);
    // Rounds up. Six colours give (6 + 2) / 3 = 2 rows and a 108 x 75 px menu.
    const int rows = int((kPalette.size() + kColumns - 1) / kColumns);
    setFixedSize(2 * kMenuPadding + kColumns * kOption + (kColumns - 1) * kGap,
                 2 * kMenuPadding + rows * kOption + (rows - 1) * kGap);
    for (std::size_t i = 0; i < kPalette.size(); ++i) {
        auto* option = new PaletteOption(kPalette[i], this);
        // Options are placed row by row. The fifth colour (i = 4) lands in column 1, row 1, at
        // (40, 40).
        const int column = int(i % kColumns), row = int(i / kColumns);
        option->move(kMenuPadding + column * (kOption + kGap),
                     kMenuPadding + row * (kOption + kGap));
        connect(option, &QAbstractButton::clicked, this, [this, color = kPalette[i].color] {
            controller_.edit([color](EditorController& e) { e.setColor(color); });
        });
        options_.push_back(option);
    }
    hide();
}

void PaletteMenu::refresh(const QRect& button, bool open) {
    if (!open) {
        hide();
        return;
    }
    const Color current = controller_.state().tools.style.color;
    for (PaletteOption* option : options_) option->setCurrent(option->color() == current);
    int top = button.top() - 8 - height();
    // Where there is no room above, the menu goes 8 px below the button. The +1 is there because
    // QRect::bottom() is one less than top plus height.
    if (top < 0) top = button.bottom() + 1 + 8;
    const int parentWidth = parentWidget() ? parentWidget()->width() : width();
    // Keeps the menu inside the parent's width. The max with 0 keeps the clamp range valid when
    // the parent is narrower than the menu. With a 200 px parent and a button at 150, left becomes
    // 92.
    const int left = std::clamp(button.left(), 0, std::max(0, parentWidth - width()));
    move(left, top);
    raise();
    show();
}

void PaletteMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 0x29), 1));
    p.setBrush(QColor(0x09, 0x0d, 0x14, 0xf0));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

}  // namespace kb::views::capture
