#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QRegion>
#include <QTextLayout>
#include <optional>
#include <string>
#include <vector>

#include "views/capture/model/annotation.h"

namespace kb::views::capture {

// Where each annotation's element lies on the stage, which presses it takes, and what
// a change repaints. All in stage pixels.

// How a text element is set on screen.
struct ScreenTextLook {
    int weight;
    double lineHeight;  // times the size
    double padX, padY;
    double border;
    double wrapWidth;
};
inline constexpr ScreenTextLook kTextLook{800, 1.15, 4, 2, 0, 280};
inline constexpr ScreenTextLook kCalloutLook{800, 1.2, 10, 7, 2, 320};

// Lays `text` out in `layout` (lines wrapped, long words broken) and returns the
// element's box with its left edge at anchor.x and its vertical middle at anchor.y.
// Line positions are relative to the box's content corner.
QRectF layoutScreenText(QTextLayout& layout, const std::string& text, int fontSize,
                        const ScreenTextLook& look, Point anchor);

// The inline text editor's field: one line, left edge at the anchor, vertical middle on it.
struct TextEditorLook {
    double width;
    double minHeight;
    double padX, padY;
    double border;
    double radius;
    double lineHeight;  // times the size
};
inline constexpr TextEditorLook kTextEditorLook{220, 30, 4, 2, 1, 4, 1.15};
inline constexpr TextEditorLook kCalloutEditorLook{260, 0, 10, 7, 2, 8, 1.2};
QRectF textEditorBox(bool callout, Point anchor, int fontSize);

// The marker's circle: max(24, size + 10) across, its white border included.
double markerDiameter(int fontSize);

// The element's box: the rect, the end points' box (at least 1 px), the stroke's box
// widened by its width + 6, the laid-out text, the marker's circle.
QRectF elementBox(const Annotation& annotation);

// The area that takes presses: the element's box (ovals and markers round, callouts
// with their corners), and for arrows also the drawn line and heads beyond it.
QPainterPath hitShape(const Annotation& annotation);
bool hitsAnnotation(const Annotation& annotation, Point p);

// Everything that painting the annotation may touch, the chosen outline and shadows
// included.
QRectF paintedBounds(const Annotation& annotation);

// What the stage shows of the document, for working out what a change repaints.
struct SceneSnapshot {
    std::vector<Annotation> annotations;
    std::optional<Annotation> draft;
    std::optional<std::string> chosenId;
};
// The scene last shown, with where each annotation paints, so that a change repaints
// only the old and new places of what was added, removed, changed, chosen or unchosen.
class ShownScene {
  public:
    // Takes the scene now on the stage; returns the region to repaint.
    QRegion update(SceneSnapshot now);
    const SceneSnapshot& scene() const { return scene_; }
    // paintedBounds of each annotation, in the scene's order, then of the draft.
    const std::vector<QRectF>& bounds() const { return bounds_; }
    const std::optional<QRectF>& draftBounds() const { return draftBounds_; }

  private:
    SceneSnapshot scene_;
    std::vector<QRectF> bounds_;
    std::optional<QRectF> draftBounds_;
};

QRegion repaintArea(const SceneSnapshot& before, const SceneSnapshot& after);

}  // namespace kb::views::capture
