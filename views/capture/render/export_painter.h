#pragma once

#include <QImage>
#include <QPainter>

#include "views/capture/geometry.h"
#include "views/capture/model/annotation.h"

namespace kb::views::capture {

// Paints one committed annotation onto the export surface, at the capture's own
// resolution. `area` is the exported part of the stage; sx, sy are image pixels per
// stage pixel across and down. Widths and sizes scale by their mean, positions by each
// axis. Blur areas take their pixels from `capture`, the full decoded capture, not from
// the surface. The painter's settings are the same after the call as before.
void drawAnnotation(QPainter& surface, const QImage& capture, const Annotation& annotation,
                    const Rect& area, double sx, double sy);

// The blur's standard deviation in surface pixels, whatever the scale.
inline constexpr double kExportBlurSigma = 10;

// Nearest whole number, halves up (also below zero).
double roundHalfUp(double v);

}  // namespace kb::views::capture
