/*
 * Two stage layers that redraw from the controller's state. AnnotationLayer's sync caches the
 * captured picture and stage size, then hands ShownScene a snapshot of the annotations, draft and
 * chosen id, which returns the region that changed. paintEvent paints from that stored scene,
 * drawing each annotation only where its recorded bounds meet the region being painted.
 * TextEditorBackdrop follows the inline text editor: it hides when there is none, otherwise sits
 * around the editor's box with a margin and paints a bordered rounded box, with a shadow for
 * callouts.
 */
#include "views/capture/annotation_layer.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "views/capture/capture_controller.h"
#include "views/capture/render/paint_support.h"

namespace kb::views::capture {

namespace {
// Shadow reach around the callout editor's box: 8 px down, a blur of 18 px.
constexpr int kBackdropMargin = 40;
}  // namespace

AnnotationLayer::AnnotationLayer(const CaptureController& controller, QWidget* parent)
    : StageLayer(controller, parent) {}

void AnnotationLayer::resizeEvent(QResizeEvent* event) {
    StageLayer::resizeEvent(event);
    sync();
}

void AnnotationLayer::sync() {
    const EditorState& state = controller_.state();
    const QImage& picture = controller_.image();
    const QSizeF stage(controller_.stageSize().width, controller_.stageSize().height);
    // Compared before setPicture, which would otherwise overwrite the key and size being compared
    // against.
    const bool pictureChanged =
        picture.cacheKey() != cache_.picture().cacheKey() || stage != cache_.stage();
    cache_.setPicture(picture, stage);

    QRegion dirty = shown_.update(SceneSnapshot{
        state.document.annotations(), state.document.draft(), state.document.selectedId()});
    // Annotations are painted with the cache, so a new picture or stage size invalidates every one
    // of them, not just the changed scene parts.
    if (pictureChanged) dirty = QRegion(rect());
    if (!dirty.isEmpty()) update(dirty);
}

void AnnotationLayer::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    // The area to paint can be a thin frame around a moved selection: an annotation is
    // painted only where it meets that frame, not its bounding box.
    const QRegion& dirty = event->region();
    // The scene as last synced, with where each annotation paints.
    const SceneSnapshot& scene = shown_.scene();
    auto paint = [&](const Annotation& a, const QRectF& bounds) {
        if (!dirty.intersects(bounds.toAlignedRect())) return;
        paintAnnotation(p, a, cache_);
        if (scene.chosenId && a.id == *scene.chosenId) paintChosenOutline(p, a);
    };
    for (std::size_t i = 0; i < scene.annotations.size(); ++i)
        paint(scene.annotations[i], shown_.bounds()[i]);
    // Painted after the committed annotations so it lies on top, and only when ShownScene recorded
    // bounds for it.
    if (scene.draft && shown_.draftBounds()) paint(*scene.draft, *shown_.draftBounds());
}

TextEditorBackdrop::TextEditorBackdrop(const CaptureController& controller, QWidget* parent)
    : StageLayer(controller, parent) {
    hide();
}

void TextEditorBackdrop::sync() {
    const EditorState& state = controller_.state();
    // Without an editor the last box is kept but unseen; the next sync recomputes it.
    if (!state.textEditor) {
        hide();
        return;
    }
    callout_ = state.textEditor->kind == TextKind::Callout;
    color_ = state.tools.style.color;
    // On whole pixels, as the field itself lies, so its thin border stays crisp.
    box_ =
        textEditorBox(callout_, state.textEditor->at, state.tools.style.fontSize).toAlignedRect();
    // The margin leaves room for the shadow, e.g. a box at (10,10) sized 100×30 gives an area at
    // (-30,-30) sized 180×110.
    const QRect area = box_.toAlignedRect().adjusted(-kBackdropMargin, -kBackdropMargin,
                                                     kBackdropMargin, kBackdropMargin);
    setGeometry(area);
    show();
    update();
}

void TextEditorBackdrop::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The widget sits at the margin-widened area, so the box is shifted into the widget's own
    // coordinates.
    const QRectF box = box_.translated(-pos());
    const TextEditorLook& look = callout_ ? kCalloutEditorLook : kTextEditorLook;
    if (callout_) {
        const ScreenPaintCache::Shadow& shadow = shadows_.calloutShadow(box.size());
        p.drawImage(box.topLeft() + shadow.offset, shadow.image);
    }
    const QColor border = callout_ ? QColor(0x11, 0x18, 0x27) : qColor(color_);
    const QColor paper = callout_ ? QColor(255, 255, 255, 0xf0) : QColor(255, 255, 255, 0xb8);
    const double b = look.border;
    QPainterPath outer;
    outer.addRoundedRect(box, look.radius, look.radius);
    QPainterPath inner;
    // The inset radius shrinks by the border so the ring keeps an even width around the corners.
    inner.addRoundedRect(box.adjusted(b, b, -b, -b), look.radius - b, look.radius - b);
    p.fillPath(inner, paper);
    QPainterPath ring = outer;
    ring.addPath(inner);
    // With odd-even filling the inner path cancels the outer, leaving only the ring, drawn after
    // the paper.
    ring.setFillRule(Qt::OddEvenFill);
    p.fillPath(ring, border);
}

}  // namespace kb::views::capture
