/*
 * Implements the resize squares that float over the capture face. ResizeHandle centres itself on
 * its handle's point of a rect and paints a small bordered square. It turns a left press into a
 * call to the subclass's press(); while pressed, moves and the release are mapped to face
 * coordinates and handed to the controller's pointer gesture. SelectionHandle starts a resize of
 * the selection and AnnotationHandle one of the chosen annotation. Each also takes an accessible
 * name from its handle.
 */
#include "views/capture/selection_handle.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "views/capture/capture_controller.h"
#include "views/capture/capture_cursors.h"
#include "views/capture/edit/annotation_handles.h"

namespace kb::views::capture {

ResizeHandle::ResizeHandle(Handle handle, CaptureController& controller, QWidget* face)
    : QWidget(face), controller_(controller), handle_(handle) {
    setCursor(resizeCursor(handle));
    setFocusPolicy(Qt::NoFocus);
    resize(kSide, kSide);
    hide();
}

void ResizeHandle::placeOn(const Rect& rect) {
    const Point at = handlePoint(rect, handle_);
    // Rounds the point, then shifts by half the side (7). A point at (100.4, 50.6) puts the
    // square's corner at (93, 44).
    move(int(std::lround(at.x)) - kSide / 2, int(std::lround(at.y)) - kSide / 2);
}

void ResizeHandle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Nested fills on the 14 px square, outermost first: dark at 0 to 13, white halo at 2 to 11,
    // border at 3 to 10, and the white centre at 4 to 9.
    p.fillRect(QRect(0, 0, kSide, kSide), QColor(0, 0, 0, 0x59));                // dark halo
    p.fillRect(QRect(2, 2, kSide - 4, kSide - 4), QColor(255, 255, 255, 0xb3));  // white halo
    p.fillRect(QRect(3, 3, 8, 8), QColor(0x0b1117));                             // border
    p.fillRect(QRect(4, 4, 6, 6), Qt::white);
}

Point ResizeHandle::facePoint(QMouseEvent* event) const {
    // Event positions are local to the square. Mapping them to the parent, the face given to the
    // constructor, gives the coordinates the controller's gesture works in.
    const QPointF at = mapToParent(event->position());
    return {at.x(), at.y()};
}

void ResizeHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Accepting the left press makes Qt send the following moves and the release to this square,
    // even outside it.
    event->accept();
    pressed_ = true;
    // pressed_ is set before press() and cleared again if no gesture started, so later moves and
    // the release are ignored.
    if (!press()) pressed_ = false;
}

void ResizeHandle::mouseMoveEvent(QMouseEvent* event) {
    if (pressed_) controller_.movePointer(facePoint(event));
}

void ResizeHandle::mouseReleaseEvent(QMouseEvent* event) {
    // Only a left release after an accepted press ends the gesture; other buttons released
    // mid-drag change nothing.
    if (event->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    controller_.releasePointer(facePoint(event));
}

SelectionHandle::SelectionHandle(Handle handle, CaptureController& controller, QWidget* face)
    : ResizeHandle(handle, controller, face) {
    const std::string_view name = handleName(handle);
    setAccessibleName("Resize " + QString::fromUtf8(name.data(), int(name.size())));
}

bool SelectionHandle::press() {
    return controller_.pressSelectionHandle(handle());
}

AnnotationHandle::AnnotationHandle(Handle handle, CaptureController& controller, QWidget* face)
    : ResizeHandle(handle, controller, face) {
    // The name reads as a Rectangle handle until setType gives the chosen annotation's type.
    setType(AnnotationType::Rectangle);
}

void AnnotationHandle::setType(AnnotationType type) {
    setAccessibleName(QString::fromStdString(annotationHandleName(type, handle())));
}

bool AnnotationHandle::press() {
    return controller_.pressAnnotationHandle(handle());
}

}  // namespace kb::views::capture
