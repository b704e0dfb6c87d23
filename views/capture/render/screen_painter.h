#pragma once

#include <QPainter>

#include "views/capture/model/annotation.h"
#include "views/capture/render/screen_paint_cache.h"

namespace kb::views::capture {

// The on-screen look of one annotation (committed or draft) on the stage, in stage
// pixels: borders inside their box, stadium ovals, the highlight multiplied with the
// picture, blur with its red tint, heads in units of the line width, text boxes that
// wrap, marker circles with their shadow.
void paintAnnotation(QPainter& p, const Annotation& annotation, ScreenPaintCache& cache);

// The chosen annotation's dashed outline, 4 px outside its box.
void paintChosenOutline(QPainter& p, const Annotation& annotation);

}  // namespace kb::views::capture
