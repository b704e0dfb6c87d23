#pragma once

#include <optional>

#include "views/capture/geometry.h"
#include "views/capture/model/annotation.h"

namespace kb::views::capture {

// The box fitted into the selection: no larger than it, then shifted inside.
Rect fitBox(const Rect& box, const Rect& selection);

// The annotation moved by (dx, dy): anchors, end points, every point or the rect.
Annotation shifted(Annotation annotation, double dx, double dy);

// Keeps an annotation inside a valid selection after each step of a move or resize:
// anchors are clamped in, rects fitted (a larger one shrinks), arrows and strokes are
// shifted as a whole so that their box fits where it can. Without a valid selection
// the annotation is returned unchanged.
Annotation keepInsideSelection(Annotation annotation, const std::optional<Rect>& selection);

// The box spanned by the points (no margin); zero-sized for none.
Rect pointsBox(const std::vector<Point>& points);

}  // namespace kb::views::capture
