/*
 * Works out, in stage coordinates, where each annotation sits, what a click on it hits and how far
 * its painting reaches, then which area to repaint when the scene changes. elementBox gives an
 * element's own box, hitShape refines it into the clickable outline, and paintedBounds widens it
 * by the reach of outlines and shadows. ShownScene keeps the last snapshot with each annotation's
 * painted bounds, so update matches annotations by id and collects only the bounds of what
 * appeared, vanished, changed or changed selection. repaintArea does the same for two snapshots
 * with a fresh ShownScene.
 */
#include "views/capture/render/screen_geometry.h"

#include <QPainterPathStroker>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

#include "views/capture/edit/keep_inside.h"
#include "views/capture/render/paint_support.h"

namespace kb::views::capture {

namespace {

// The chosen outline lies 4 px outside the box; shadows reach further (see the painter).
constexpr double kOutlineReach = 6;
// These add up to 37 px, and the next one to 7.5 px.
constexpr double kCalloutShadowReach = 8 + 3 * 9 + 2;
constexpr double kMarkerShadowReach = 1 + 3 * 1.5 + 2;

// A horizontal arrow's span is 0 high; this keeps it an area that can hold a point.
QRectF atLeastOnePixel(QRectF r) {
    if (r.width() < 1) r.setWidth(1);
    if (r.height() < 1) r.setHeight(1);
    return r;
}

QRectF textBox(const std::string& text, int fontSize, const ScreenTextLook& look, Point at) {
    QTextLayout layout;
    return layoutScreenText(layout, text, fontSize, look, at);
}

// The clickable arrow is the line widened to its stroke plus its heads: at width 4 the end head's
// tip is 8 past the end, its base 24 before it and 16 to either side.
QPainterPath arrowDrawing(const ArrowShape& a) {
    const QPointF start = qPoint(a.start), end = qPoint(a.end);
    const double w = a.strokeWidth;
    const double angle = std::atan2(end.y() - start.y(), end.x() - start.x());
    QPainterPath line(start);
    line.lineTo(end);
    QPainterPathStroker stroker;
    stroker.setWidth(w);
    QPainterPath shape = stroker.createStroke(line);
    if (a.lineStyle != LineStyle::Line)
        shape.addPolygon(arrowHead(end, angle, 2 * w, 6 * w, 4 * w));
    if (a.lineStyle == LineStyle::DoubleArrow)
        shape.addPolygon(arrowHead(start, angle + kPi, 6 * w, 2 * w, 4 * w));
    return shape;
}

}  // namespace

QRectF layoutScreenText(QTextLayout& layout, const std::string& text, int fontSize,
                        const ScreenTextLook& look, Point anchor) {
    layout.setText(qText(text));
    layout.setFont(annotationFont(fontSize, look.weight));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // fontSize 20 at a line height of 1.25 gives 25 px per line; a 23 px line of glyphs is placed
    // 1 px into its slot.
    const double lineHeight = look.lineHeight * fontSize;
    double width = 0;
    int lines = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(look.wrapWidth);
        // Half the spare line height above the glyphs, as a line box does.
        line.setPosition(QPointF(0, lines * lineHeight + (lineHeight - line.height()) / 2));
        width = std::max(width, line.naturalTextWidth());
        ++lines;
    }
    layout.endLayout();
    const double inset = look.border;
    const double boxWidth = width + 2 * (look.padX + inset);
    // Empty text still counts one line, so the box keeps a line's height.
    const double boxHeight = std::max(1, lines) * lineHeight + 2 * (look.padY + inset);
    // The box starts at the anchor across and is centred on it down, with the widest line plus
    // padding and border on both sides.
    return {anchor.x, anchor.y - boxHeight / 2, boxWidth, boxHeight};
}

QRectF textEditorBox(bool callout, Point anchor, int fontSize) {
    const TextEditorLook& look = callout ? kCalloutEditorLook : kTextEditorLook;
    // The editor keeps its look's fixed width and is never lower than its minimum height.
    const double height =
        std::max(look.minHeight, look.lineHeight * fontSize + 2 * (look.padY + look.border));
    return {anchor.x, anchor.y - height / 2, look.width, height};
}

double markerDiameter(int fontSize) {
    // fontSize 20 gives 30; anything below 14 gives the floor of 24.
    return std::max(24.0, fontSize + 10.0);
}

QRectF elementBox(const Annotation& a) {
    return std::visit(
        [](const auto& body) -> QRectF {
            using T = std::decay_t<decltype(body)>;
            // Any body with a rect member uses that rect as it stands.
            if constexpr (requires { body.rect; }) {
                return qRect(body.rect);
            } else if constexpr (std::is_same_v<T, ArrowShape>) {
                return atLeastOnePixel(qRect(spanRect(body.start, body.end)));
            } else if constexpr (std::is_same_v<T, PencilStroke>) {
                const double m = body.strokeWidth + 6;
                return atLeastOnePixel(qRect(pointsBox(body.points)).adjusted(-m, -m, m, m));
            } else if constexpr (std::is_same_v<T, TextNote>) {
                return textBox(body.text, body.fontSize, kTextLook, body.at);
            } else if constexpr (std::is_same_v<T, CalloutNote>) {
                return textBox(body.text, body.fontSize, kCalloutLook, body.at);
            } else {
                const double d = markerDiameter(body.fontSize);
                return {body.at.x - d / 2, body.at.y - d / 2, d, d};
            }
        },
        a.body);
}

QPainterPath hitShape(const Annotation& a) {
    const QRectF box = elementBox(a);
    QPainterPath shape;
    if (const auto* r = std::get_if<RectangleShape>(&a.body);
        r && (r->shapeKind == ShapeKind::Ellipse || r->shapeKind == ShapeKind::FilledEllipse)) {
        const double radius = std::min(box.width(), box.height()) / 2;
        // A radius of half the shorter side makes a capsule, which matches the ellipse exactly
        // only for a square box.
        shape.addRoundedRect(box, radius, radius);
    } else if (std::holds_alternative<NumberMarker>(a.body)) {
        shape.addEllipse(box);
    } else if (std::holds_alternative<CalloutNote>(a.body)) {
        shape.addRoundedRect(box, 8, 8);
    } else {
        shape.addRect(box);
    }
    if (const auto* arrow = std::get_if<ArrowShape>(&a.body))
        shape = shape.united(arrowDrawing(*arrow));
    return shape;
}

bool hitsAnnotation(const Annotation& a, Point p) {
    const QPointF at = qPoint(p);
    // Quick refusal before building the exact shape.
    if (!paintedBounds(a).contains(at)) return false;
    return hitShape(a).contains(at);
}

QRectF paintedBounds(const Annotation& a) {
    QRectF box = elementBox(a);
    if (const auto* arrow = std::get_if<ArrowShape>(&a.body))
        box = box.united(arrowDrawing(*arrow).boundingRect());
    // Reach is 6 by default, 37 for callouts, 7.5 for markers and 7 for plain text.
    double reach = kOutlineReach;
    if (std::holds_alternative<CalloutNote>(a.body)) reach = kCalloutShadowReach;
    if (std::holds_alternative<NumberMarker>(a.body)) reach = std::max(reach, kMarkerShadowReach);
    if (std::holds_alternative<TextNote>(a.body)) reach = kOutlineReach + 1;
    return box.adjusted(-reach, -reach, reach, reach);
}

QRegion ShownScene::update(SceneSnapshot now) {
    QRegion region;
    auto add = [&](const QRectF& bounds) { region += bounds.toAlignedRect(); };
    // The keys view the ids inside scene_; the map is finished with before scene_ is replaced
    // below.
    std::unordered_map<std::string_view, std::size_t> old;
    for (std::size_t i = 0; i < scene_.annotations.size(); ++i)
        old.emplace(scene_.annotations[i].id, i);
    std::vector<bool> kept(scene_.annotations.size(), false);
    std::vector<QRectF> bounds;
    bounds.reserve(now.annotations.size());
    for (const Annotation& a : now.annotations) {
        auto it = old.find(a.id);
        if (it == old.end()) {
            bounds.push_back(paintedBounds(a));
            add(bounds.back());
            continue;
        }
        const std::size_t i = it->second;
        kept[i] = true;
        const Annotation& was = scene_.annotations[i];
        // True only when the annotation became or stopped being the chosen one.
        const bool chosenChanged = (scene_.chosenId == was.id) != (now.chosenId == a.id);
        if (was == a) {
            // Unchanged content reuses the stored bounds, repainted only for a change of
            // selection.
            bounds.push_back(bounds_[i]);
            if (chosenChanged) add(bounds.back());
        } else {
            // Both the old and new bounds are repainted, so a moved element is cleared where it
            // was.
            add(bounds_[i]);
            bounds.push_back(paintedBounds(a));
            add(bounds.back());
        }
    }
    for (std::size_t i = 0; i < kept.size(); ++i) {
        // Annotations missing from the new snapshot are cleared where they were.
        if (!kept[i]) add(bounds_[i]);
    }
    std::optional<QRectF> draft = draftBounds_;
    // A changed draft repaints its old and new bounds; an unchanged one keeps its stored bounds.
    if (scene_.draft != now.draft) {
        if (draftBounds_) add(*draftBounds_);
        draft = now.draft ? std::optional(paintedBounds(*now.draft)) : std::nullopt;
        if (draft) add(*draft);
    }
    scene_ = std::move(now);
    bounds_ = std::move(bounds);
    draftBounds_ = draft;
    return region;
}

QRegion repaintArea(const SceneSnapshot& before, const SceneSnapshot& after) {
    ShownScene shown;
    shown.update(before);
    // The first update against an empty scene returns everything and is discarded; the second
    // yields only the difference.
    return shown.update(after);
}

}  // namespace kb::views::capture
