/*
 * Places and paints the status line over the capture. refresh hides it unless the overlay is up
 * with a loaded capture and a valid selection. Otherwise it sizes the line to the status text,
 * asks statusLinePosition where it fits beside the toolbar, and shows it on top. paintEvent draws
 * a dark rounded panel with the text, shortened in the middle when it does not fit. The widget
 * keeps the last text so it repaints and renames itself only when the text changes.
 */
#include "views/capture/status_line.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "views/capture/capture_controller.h"

namespace kb::views::capture {

namespace {
constexpr double kEdge = 16;
constexpr int kPadX = 12;
constexpr int kPadY = 6;

QFont lineFont() {
    QFont font;
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    return font;
}

bool overlaps(const Rect& a, const Rect& b) {
    // The comparisons are strict, so rects that only touch edges do not count as overlapping.
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}
}  // namespace

Point statusLinePosition(Size window, Size size, const std::optional<Rect>& toolbar) {
    // The line is centred but never starts left of 0, so a line wider than the window sits at the
    // left edge.
    const double left = std::max(0.0, (window.width - size.width) / 2);
    const Rect bottom{left, window.height - kEdge - size.height, size.width, size.height};
    // The bottom spot is tried first; on a clash with the toolbar the line moves to 16 px from the
    // top. In an 800 px window a 24 px line would sit at y = 760.
    if (toolbar && overlaps(bottom, *toolbar)) return {left, kEdge};
    // In a window shorter than the line plus 16 px, the top is clamped to 0.
    return {bottom.x, std::max(0.0, bottom.y)};
}

CaptureStatusLine::CaptureStatusLine(const CaptureController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName("captureStatusLine");
    hide();
}

void CaptureStatusLine::refresh(const std::optional<Rect>& toolbar) {
    // Without a valid selection the hint panel is what guides; the line joins the toolbar.
    const auto& session = controller_.state().session;
    if (!session.overlayActive || !session.captureImage || !session.imageLoaded ||
        !isValidSelection(controller_.state().selection)) {
        hide();
        return;
    }
    const QString text = QString::fromStdString(controller_.state().status);
    if (text != text_) {
        text_ = text;
        setAccessibleName(text_);
        update();
    }
    const QFontMetrics metrics(lineFont());
    // The width is at most the parent's width minus 40 and never less than 40.
    const int maxWidth = std::max(40, parentWidget()->width() - 40);
    // A few pixels spare: advances are fractional and elision must not cut a fitting text.
    const int width = std::min(maxWidth, metrics.horizontalAdvance(text_) + 2 * kPadX + 4);
    // The height is the font's line height plus 6 px above and below.
    const int height = metrics.height() + 2 * kPadY;
    const Point at =
        statusLinePosition(Size{double(parentWidget()->width()), double(parentWidget()->height())},
                           Size{double(width), double(height)}, toolbar);
    setGeometry(int(at.x), int(at.y), width, height);
    show();
    raise();
}

void CaptureStatusLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 0x2e), 1));
    p.setBrush(QColor(0x0a, 0x0f, 0x18, 0xdb));
    // The half-pixel inset keeps the 1 px border on whole pixels inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.setFont(lineFont());
    p.setPen(Qt::white);
    const QRect inner = rect().adjusted(kPadX, 0, -kPadX, 0);
    p.drawText(inner, Qt::AlignCenter,
               QFontMetrics(lineFont()).elidedText(text_, Qt::ElideMiddle, inner.width()));
}

}  // namespace kb::views::capture
