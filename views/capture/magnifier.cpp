/*
 * Draws the loupe widget from the controller's capture image and pointer. refresh decides from the
 * editor state whether the loupe is wanted and places it beside the pointer; only when the pointed
 * pixel changes does it store the new centre with its coordinate and colour captions and ask for a
 * repaint. paintEvent then draws the enlarged pixels, the frames and the caption from that stored
 * centre.
 */
#include "views/capture/magnifier.h"

#include <QPainter>
#include <cmath>

#include "views/capture/capture_controller.h"

namespace kb::views::capture {

namespace {
constexpr int kBorder = 2;
constexpr int kCaption = 34;
// 15 samples at 8 times gives a 120-pixel square, so loupeSize is 124 by 158 with the border and
// caption.
constexpr int kZoomSide = kLoupeSamples * kLoupeZoom;
}  // namespace

Magnifier::Magnifier(const CaptureController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // paintEvent fills the whole rectangle itself, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName("Magnifier");
    setFixedSize(loupeSize());
    hide();
}

QSize Magnifier::loupeSize() {
    return QSize(kZoomSide + 2 * kBorder, kZoomSide + 2 * kBorder + kCaption);
}

QRect Magnifier::zoomArea() const {
    return QRect(kBorder, kBorder, kZoomSide, kZoomSide);
}

void Magnifier::refresh() {
    const EditorState& state = controller_.state();
    const std::optional<Point> pointer = controller_.pointer();
    const QImage& image = controller_.image();
    std::optional<PixelPoint> pixel;
    if (pointer && loupeShown(state) && !image.isNull())
        pixel = physicalPixel(*pointer, controller_.stageSize(), image.width(), image.height());
    if (!pixel) {
        centre_.reset();
        hide();
        return;
    }
    const QSize size = loupeSize();
    const Size window{double(parentWidget()->width()), double(parentWidget()->height())};
    const Point at =
        loupePosition(*pointer, Size{double(size.width()), double(size.height())}, window);
    const QPoint topLeft(int(std::lround(at.x)), int(std::lround(at.y)));
    // Captions and repaint only when the pixel changes; a move alone needs no repaint.
    if (pixel != centre_) {
        centre_ = pixel;
        const QRgb rgb = image.pixel(pixel->x, pixel->y);
        coordinates_ = QStringLiteral("%1, %2").arg(pixel->x).arg(pixel->y);
        colour_ = QString::fromStdString(hexColor(
            {std::uint8_t(qRed(rgb)), std::uint8_t(qGreen(rgb)), std::uint8_t(qBlue(rgb))}));
        update();
    }
    if (pos() != topLeft) move(topLeft);
    if (isHidden()) {
        show();
        // Raised on showing so it lies above the face's other child widgets.
        raise();
    }
}

void Magnifier::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0x0a, 0x0f, 0x18));
    const QImage& image = controller_.image();
    if (!centre_ || image.isNull()) return;
    const QRect zoom = zoomArea();
    // half is 7: the samples run from 7 pixels before the centre to 7 after, and the centre lands
    // in cell 7 of the grid.
    const int half = kLoupeSamples / 2;
    for (int dy = 0; dy < kLoupeSamples; ++dy) {
        const int y = centre_->y - half + dy;
        for (int dx = 0; dx < kLoupeSamples; ++dx) {
            const int x = centre_->x - half + dx;
            // Beyond the picture's edge the loupe shows its own dark ground.
            if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) continue;
            p.fillRect(zoom.x() + dx * kLoupeZoom, zoom.y() + dy * kLoupeZoom, kLoupeZoom,
                       kLoupeZoom, QColor(image.pixel(x, y)));
        }
    }
    // The pointer's own pixel, framed so it reads on any colour.
    const QRect centre(zoom.x() + half * kLoupeZoom, zoom.y() + half * kLoupeZoom, kLoupeZoom,
                       kLoupeZoom);
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(centre.adjusted(-1, -1, 0, 0));
    p.setPen(QPen(Qt::white, 1));
    p.drawRect(centre.adjusted(-2, -2, 1, 1));
    p.setPen(QPen(QColor(0x2d, 0xd4, 0xbf), kBorder));
    p.drawRect(QRectF(zoom).adjusted(-1, -1, 1, 1));

    QFont font = p.font();
    font.setPixelSize(12);
    font.setBold(true);
    p.setFont(font);
    // The caption strip below the zoom: coordinates in its upper half, the hex colour in its lower
    // half, shortened by 18 pixels to clear the 14-pixel swatch at the right.
    const QRect caption(kBorder + 6, zoom.bottom() + 4, width() - 2 * kBorder - 12, kCaption - 6);
    const QRgb rgb = image.pixel(centre_->x, centre_->y);
    const QRect swatch(caption.right() - 13, caption.center().y() - 7, 14, 14);
    p.fillRect(swatch, QColor(rgb));
    p.setPen(QPen(QColor(255, 255, 255, 0xb8), 1));
    p.drawRect(swatch.adjusted(0, 0, -1, -1));
    p.setPen(Qt::white);
    p.drawText(caption.adjusted(0, 0, 0, -caption.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
               coordinates_);
    p.drawText(caption.adjusted(0, caption.height() / 2, -18, 0), Qt::AlignLeft | Qt::AlignVCenter,
               colour_);
}

}  // namespace kb::views::capture
