/*
 * Shows a captured image in its own frameless stay-on-top window, which can be dragged, zoomed
 * with the wheel, copied with the Copy shortcut and closed with Escape or a double click.
 * PinWindow sizes itself from the image's pixels, its zoom and the screen's device pixel ratio,
 * and can show a short notice strip at the bottom. PinBoard creates pins that share one copy
 * callback and tracks them with QPointer, so pins that delete themselves on close drop out. It
 * deletes the pins still open when it goes. On Wayland, pins move through a system move and the
 * first pin carries a warning.
 */
#include "views/capture/pin/pin_window.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace kb::views::capture {

namespace {
constexpr double kMinZoom = 0.1;
constexpr double kMaxZoom = 8.0;
constexpr int kNoticeMs = 4000;
constexpr int kCopiedMs = 900;
}  // namespace

// Only Wayland platform names count as not keeping windows on top; every other platform is taken
// to honour the stay-on-top hint.
bool desktopKeepsWindowsOnTop() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

PinWindow::PinWindow(QImage image, QPoint logicalTopLeft, Copy copy, QString notice)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      image_(std::move(image)),
      copy_(std::move(copy)),
      notice_(std::move(notice)) {
    // The pin deletes itself when closed, and PinBoard's QPointer entry for it then reads null.
    setAttribute(Qt::WA_DeleteOnClose);
    // paintEvent covers the whole window with the image, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setWindowTitle("Kestrelbay Pin");
    setAccessibleName("Pinned capture");
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::SizeAllCursor);
    move(logicalTopLeft);
    // The screen is set before devicePixelRatioF is read, so the ratio and the size built on it
    // belong to the screen under the pin's corner.
    if (QScreen* screen = QGuiApplication::screenAt(logicalTopLeft)) setScreen(screen);
    image_.setDevicePixelRatio(devicePixelRatioF());
    setFixedSize(logicalSize());
    if (!notice_.isEmpty())
        QTimer::singleShot(kNoticeMs, this, [this] {
            notice_.clear();
            update();
        });
}

// Image pixels times zoom, divided by the ratio, rounded and kept at least 1. A 1200 x 800 capture
// at ratio 2 and zoom 1 gives 600 x 400.
QSize PinWindow::logicalSize() const {
    const double dpr = devicePixelRatioF();
    return QSize(std::max(1, int(std::lround(image_.width() * zoom_ / dpr))),
                 std::max(1, int(std::lround(image_.height() * zoom_ / dpr))));
}

void PinWindow::setZoom(double zoom) {
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    // Steps pass through 100 %, where the pin is crisp.
    if (std::abs(zoom - 1.0) < 0.05) zoom = 1.0;
    if (zoom == zoom_) return;
    zoom_ = zoom;
    setFixedSize(logicalSize());
    update();
}

void PinWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double dpr = devicePixelRatioF();
    // Set again on each paint, because the window may have moved to a screen with another ratio.
    if (image_.devicePixelRatio() != dpr) image_.setDevicePixelRatio(dpr);
    if (zoom_ == 1.0) {
        // One captured pixel to one screen pixel: no filtering at all.
        p.drawImage(QPointF(0, 0), image_);
    } else {
        // Smoothing is used only when shrinking; an enlarged image stays blocky so its pixels
        // remain sharp.
        p.setRenderHint(QPainter::SmoothPixmapTransform, zoom_ < 1.0);
        p.drawImage(QRectF(rect()), image_, QRectF(image_.rect()));
    }
    if (!notice_.isEmpty()) {
        QFont font = p.font();
        font.setPixelSize(12);
        p.setFont(font);
        const QRect strip(0, height() - 24, width(), 24);
        p.fillRect(strip, QColor(0x05, 0x07, 0x0a, 0xc8));
        p.setPen(Qt::white);
        p.drawText(strip.adjusted(8, 0, -8, 0),
                   Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, notice_);
    }
}

void PinWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    activateWindow();
    // Wayland moves windows only by the compositor's hand.
    if (!desktopKeepsWindowsOnTop() && windowHandle() && windowHandle()->startSystemMove()) return;
    // The press point inside the window; each move places the window so that this point stays
    // under the cursor.
    grip_ = event->position().toPoint();
}

void PinWindow::mouseMoveEvent(QMouseEvent* event) {
    if (grip_ && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - *grip_);
}

void PinWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) grip_.reset();
}

void PinWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) close();
}

void PinWindow::wheelEvent(QWheelEvent* event) {
    // One step per 120 units of angle delta, so smaller deltas from fine-grained devices round to
    // zero and are ignored. Each step scales by 1.1: three steps up from 1.0 give about 1.331.
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0) return;
    setZoom(zoom_ * std::pow(1.1, steps));
    event->accept();
}

void PinWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
    } else if (event->matches(QKeySequence::Copy)) {
        // The copy gets the image at ratio 1, so its size is its real pixels. paintEvent restores
        // the screen's ratio on the next paint.
        image_.setDevicePixelRatio(1.0);
        if (copy_) copy_(image_);
        notice_ = QStringLiteral("Copied");
        update();
        QTimer::singleShot(kCopiedMs, this, [this] {
            // Clears the notice only if it still reads "Copied", so a newer notice is not wiped.
            if (notice_ == QLatin1String("Copied")) notice_.clear();
            update();
        });
    } else if (event->key() == Qt::Key_0 && (event->modifiers() & Qt::ControlModifier)) {
        setZoom(1.0);
    } else {
        QWidget::keyPressEvent(event);
    }
}

PinBoard::PinBoard(PinWindow::Copy copy, QObject* parent)
    : QObject(parent), copy_(std::move(copy)) {}

PinBoard::~PinBoard() {
    // Only pins still alive are deleted; a closed pin's QPointer is null, and deleting null does
    // nothing.
    for (const QPointer<PinWindow>& pin : pins_) delete pin.data();
}

PinWindow* PinBoard::open(QImage image, QPoint logicalTopLeft, QScreen*) {
    QString notice;
    // The warning about covered pins is given once per board, on the first pin it opens on such a
    // desktop.
    if (!desktopKeepsWindowsOnTop() && !toldAboutTop_) {
        toldAboutTop_ = true;
        notice = QStringLiteral("This desktop may let other windows cover pins");
    }
    auto* pin = new PinWindow(std::move(image), logicalTopLeft, copy_, notice);
    // Entries for closed pins are pruned on each open, so the list does not keep growing.
    pins_.erase(std::remove_if(pins_.begin(), pins_.end(),
                               [](const QPointer<PinWindow>& p) { return p.isNull(); }),
                pins_.end());
    pins_.emplace_back(pin);
    pin->show();
    pin->raise();
    pin->activateWindow();
    return pin;
}

// Lists only the pins still open.
std::vector<PinWindow*> PinBoard::pins() const {
    std::vector<PinWindow*> out;
    for (const QPointer<PinWindow>& pin : pins_) {
        if (pin) out.push_back(pin.data());
    }
    return out;
}

}  // namespace kb::views::capture
