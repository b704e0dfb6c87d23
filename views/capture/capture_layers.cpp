/*
 * Child widgets stacked on the capture face that paint the controller's state: the captured
 * picture, the shade and selection box, the size label and the hint panel. Each reads the
 * controller when it paints and lets mouse events through to the face beneath. Repaint regions of
 * the picture and selection layers are painted in slabs of at most kPaintRows rows, and the
 * selection layer narrows its repaint to the band around the old and new boxes.
 */
#include "views/capture/capture_layers.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "views/capture/capture_controller.h"
#include "views/capture/face_rules.h"

namespace kb::views::capture {

namespace {

QColor rgba(QRgb rgb, int alpha) {
    QColor c(rgb);
    c.setAlpha(alpha);
    return c;
}

const QColor kShade = rgba(0x05070a, 0x7a);

QRectF toQt(const Rect& r) {
    return {r.x, r.y, r.width, r.height};
}

// Fills a frame of the given width just inside `r`, without overlapping corners.
void frameInside(QPainter& p, const QRectF& r, double w, const QColor& color) {
    // When the frame's sides would meet or overlap the rect is filled solid: a 3 px wide rect with
    // w = 2 has 3 <= 4 and is filled.
    if (r.width() <= 2 * w || r.height() <= 2 * w) {
        p.fillRect(r, color);
        return;
    }
    // Top and bottom span the full width and the sides fit between them, so no pixel is painted
    // twice and a translucent colour stays even.
    p.fillRect(QRectF(r.left(), r.top(), r.width(), w), color);
    p.fillRect(QRectF(r.left(), r.bottom() - w, r.width(), w), color);
    p.fillRect(QRectF(r.left(), r.top() + w, w, r.height() - 2 * w), color);
    p.fillRect(QRectF(r.right() - w, r.top() + w, w, r.height() - 2 * w), color);
}

// Above and below span the stage width, left and right only the box's height; the box must lie
// inside the stage or the strips get negative sizes.
void dimOutside(QPainter& p, const QRectF& box, const QRectF& stage) {
    p.fillRect(QRectF(stage.left(), stage.top(), stage.width(), box.top() - stage.top()), kShade);
    p.fillRect(QRectF(stage.left(), box.bottom(), stage.width(), stage.bottom() - box.bottom()),
               kShade);
    p.fillRect(QRectF(stage.left(), box.top(), box.left() - stage.left(), box.height()), kShade);
    p.fillRect(QRectF(box.right(), box.top(), stage.right() - box.right(), box.height()), kShade);
}

void paintSelectionBox(QPainter& p, const Rect& selection, const QRectF& stage) {
    // Whole pixels, so the dimmed strips meet the box without seams.
    const QRectF box = toQt(selection).toAlignedRect().intersected(stage.toAlignedRect());
    dimOutside(p, box, stage);
    constexpr int kGlow = 12;
    // Outermost ring first. Ring 0 gets 0.5 * erfc(0.5 / 8.49) ≈ 0.467, alpha round(92 * 0.467) =
    // 43; ring 11 gets about 0.028, alpha 3.
    for (int ring = kGlow - 1; ring >= 0; --ring) {
        // A blurred shadow's falloff: half strength at the edge, fading over the blur.
        const double strength = 0.5 * std::erfc((ring + 0.5) / (kGlow / 2.0 * std::sqrt(2.0)));
        const int alpha = int(std::lround(0x5c * strength));
        const double d = ring + 1;
        frameInside(p, box.adjusted(-d, -d, d, d), 1, rgba(0x2dd4bf, alpha));
    }
    // A dark line just outside the box, a faint tint inside, the 2 px frame, then a 1 px white
    // line inside the frame when there is room for it.
    frameInside(p, box.adjusted(-1, -1, 1, 1), 1, rgba(0x000000, 0xb8));
    p.fillRect(box, rgba(0x14b8a6, 0x14));
    frameInside(p, box, 2, QColor(0x16c7b7));
    if (box.width() > 4 && box.height() > 4)
        frameInside(p, box.adjusted(2, 2, -2, -2), 1, rgba(0xffffff, 0xeb));
}

QFont pixelFont(int pixels, int weight) {
    QFont font;
    font.setPixelSize(pixels);
    font.setWeight(QFont::Weight(weight));
    return font;
}

const QFont& sizeLabelFont() {
    // Built on the first call and reused by both sizing and painting.
    static const QFont font = pixelFont(12, QFont::ExtraBold);
    return font;
}

// Qt's raster engine hands a fill of more than about a hundred rows to its thread pool in
// pieces; for the thin, tall strips a moved area repaints, waking those threads costs far
// more than the pixels (three times the repaint, measured on 2 cores). Strips of at most
// this many rows stay on the painting thread.
constexpr int kPaintRows = 64;

template <class Paint>
void paintInSlabs(QPainter& p, const QRegion& region, Paint paint) {
    for (const QRect& part : region) {
        // A region part 150 rows tall starting at row 0 paints as slabs of 64, 64 and 22 rows.
        for (int top = part.top(); top <= part.bottom(); top += kPaintRows) {
            const QRect slab(part.left(), top, part.width(),
                             std::min(kPaintRows, part.bottom() + 1 - top));
            p.setClipRect(slab);
            paint(slab);
        }
    }
}

constexpr int kHintTop = 44;
constexpr int kHintMinWidth = 250;
constexpr int kHintPadX = 16, kHintPadY = 12, kHintGap = 4;

}  // namespace

StageLayer::StageLayer(const CaptureController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

StageImageLayer::StageImageLayer(const CaptureController& controller, QWidget* parent)
    : StageLayer(controller, parent) {
    setAccessibleName("Captured screen");
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void StageImageLayer::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QImage& image = controller_.image();
    // Before any picture is loaded the layer shows the backdrop colour.
    if (image.isNull()) {
        p.fillRect(rect(), QColor(0x05070a));
        return;
    }
    // Image and layer of the same size: only the requested region is copied, slab by slab.
    if (image.size() == size()) {
        // Pixel for pixel: only the parts asked for, so a thin frame stays cheap.
        paintInSlabs(p, event->region(),
                     [&](const QRect& slab) { p.drawImage(slab.topLeft(), image, slab); });
        return;
    }
    // Stretched to the stage, no letterboxing.
    p.drawImage(QRectF(rect()), image);
}

SelectionLayer::SelectionLayer(const CaptureController& controller, QWidget* parent)
    : StageLayer(controller, parent) {}

void SelectionLayer::showChange(const std::optional<Rect>& before,
                                const std::optional<Rect>& after) {
    // Without a box before or after, the whole layer repaints.
    if (!before || !after) {
        update();
        return;
    }
    // The box paints its glow up to 12 px and a dark line 1 px outside itself, its frame
    // 2 px inside; the shade and the tint elsewhere stay as they were. One pixel more each
    // way covers the rounding to whole pixels.
    constexpr int kOutside = 14, kInside = 3;
    const QRect a = toQt(*before).toAlignedRect(), b = toQt(*after).toAlignedRect();
    QRegion changed = QRegion(a.adjusted(-kOutside, -kOutside, kOutside, kOutside))
                          .united(b.adjusted(-kOutside, -kOutside, kOutside, kOutside));
    // Pixels more than 3 px inside both boxes look the same either way: boxes at x 100 and 110,
    // both 200 by 100 at y 100, keep (113, 103) to 184 by 94 out of the repaint.
    const QRect unchanged = a.intersected(b).adjusted(kInside, kInside, -kInside, -kInside);
    if (unchanged.isValid()) changed -= unchanged;
    update(changed);
}

void SelectionLayer::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const EditorState& state = controller_.state();
    const FaceParts parts = faceParts(state);
    // Each slab sets the clip, so the full shade and box drawing runs once per slab but only
    // touches that slab's pixels.
    paintInSlabs(p, event->region(), [&](const QRect& slab) {
        if (parts.shade) p.fillRect(slab, kShade);
        if (parts.selectionBox) paintSelectionBox(p, *state.selection, QRectF(rect()));
    });
    // The face listens for this to report the overlay's first paint.
    emit painted();
}

SizeLabel::SizeLabel(const CaptureController& controller, QWidget* parent)
    : StageLayer(controller, parent) {}

void SizeLabel::refresh() {
    const EditorState& state = controller_.state();
    if (!faceParts(state).sizeLabel) {
        hide();
        return;
    }
    text_ = QString::fromStdString(
        sizeLabelText(*state.selection, state.session.naturalSize, controller_.stageSize()));
    const QFontMetrics metrics(sizeLabelFont());
    // Text width plus 5 px padding each side plus 2 for the outline; font height plus 2 px each
    // side.
    const QSize size(metrics.horizontalAdvance(text_) + 2 * 5 + 2, metrics.height() + 2 * 2);
    const Point at = sizeLabelPosition(*state.selection, parentWidget()->width());
    setGeometry(QRect(QPoint(int(std::lround(at.x)), int(std::lround(at.y))), size));
    show();
    update();
}

void SizeLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(rgba(0x05070a, 0x9e));
    p.drawRoundedRect(QRectF(rect()), 4, 4);
    p.setFont(sizeLabelFont());
    const QRect textRect = rect();
    p.setPen(Qt::black);
    // Four black copies offset by 1 px outline the white text, so it reads on any picture.
    for (QPoint d : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)})
        p.drawText(textRect.translated(d), Qt::AlignCenter, text_);
    p.setPen(Qt::white);
    p.drawText(textRect, Qt::AlignCenter, text_);
}

HintPanel::HintPanel(const CaptureController& controller, QWidget* parent)
    : StageLayer(controller, parent) {}

void HintPanel::refresh() {
    const auto hint = hintText(controller_.state());
    if (!hint) {
        hide();
        return;
    }
    title_ = QString::fromUtf8(hint->title.data(), int(hint->title.size()));
    detail_ = QString::fromUtf8(hint->detail.data(), int(hint->detail.size()));
    const QFontMetrics titleMetrics(pixelFont(15, QFont::Bold));
    const QFontMetrics detailMetrics(pixelFont(12, QFont::Normal));
    const int textWidth =
        std::max(titleMetrics.horizontalAdvance(title_), detailMetrics.horizontalAdvance(detail_));
    // At least kHintMinWidth, otherwise the wider text line plus its padding.
    const int width = std::max(kHintMinWidth, textWidth + 2 * kHintPadX);
    const int height = titleMetrics.height() + kHintGap + detailMetrics.height() + 2 * kHintPadY;
    // Centred across the parent, kHintTop px from the top, and raised above the other children.
    setGeometry((parentWidget()->width() - width) / 2, kHintTop, width, height);
    show();
    raise();
    update();
}

void HintPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(rgba(0xffffff, 0x2e), 1));
    p.setBrush(rgba(0x0a0f18, 0xdb));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    const QFont titleFont = pixelFont(15, QFont::Bold);
    const QFont detailFont = pixelFont(12, QFont::Normal);
    const int titleHeight = QFontMetrics(titleFont).height();
    const QRect inner = rect().adjusted(kHintPadX, kHintPadY, -kHintPadX, -kHintPadY);
    p.setFont(titleFont);
    p.setPen(Qt::white);
    p.drawText(QRect(inner.left(), inner.top(), inner.width(), titleHeight),
               Qt::AlignHCenter | Qt::AlignTop, title_);
    p.setFont(detailFont);
    p.setPen(rgba(0xffffff, 0xb8));
    p.drawText(QRect(inner.left(), inner.top() + titleHeight + kHintGap, inner.width(),
                     inner.height() - titleHeight - kHintGap),
               Qt::AlignHCenter | Qt::AlignTop, detail_);
}

}  // namespace kb::views::capture
