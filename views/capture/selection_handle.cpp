#include "views/capture/selection_handle.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "views/capture/capture_controller.h"
#include "views/capture/capture_cursors.h"

namespace kb::views::capture {

SelectionHandle::SelectionHandle(Handle handle, CaptureController& controller, QWidget* face)
    : QWidget(face), handle_(handle), controller_(controller) {
    const std::string_view name = handleName(handle);
    setAccessibleName("Resize " + QString::fromUtf8(name.data(), int(name.size())));
    setCursor(resizeCursor(handle));
    setFocusPolicy(Qt::NoFocus);
    resize(kSide, kSide);
    hide();
}

void SelectionHandle::placeOn(const Rect& selection) {
    const Point at = handlePoint(selection, handle_);
    move(int(std::lround(at.x)) - kSide / 2, int(std::lround(at.y)) - kSide / 2);
}

void SelectionHandle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRect(0, 0, kSide, kSide), QColor(0, 0, 0, 0x59));                // dark halo
    p.fillRect(QRect(2, 2, kSide - 4, kSide - 4), QColor(255, 255, 255, 0xb3));  // white halo
    p.fillRect(QRect(3, 3, 8, 8), QColor(0x0b1117));                             // border
    p.fillRect(QRect(4, 4, 6, 6), Qt::white);
}

Point SelectionHandle::facePoint(QMouseEvent* event) const {
    const QPointF at = mapToParent(event->position());
    return {at.x(), at.y()};
}

void SelectionHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = true;
    controller_.pressHandle(handle_);
    event->accept();
}

void SelectionHandle::mouseMoveEvent(QMouseEvent* event) {
    if (pressed_) controller_.moveHandle(facePoint(event));
}

void SelectionHandle::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    controller_.moveHandle(facePoint(event));
    controller_.releaseHandle();
}

}  // namespace kb::views::capture
