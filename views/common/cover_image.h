#pragma once

#include <QImage>
#include <QSize>

namespace kb::views {

// The image smoothly scaled to cover `box` (aspect kept, the excess cut off evenly on
// both sides), in 32-bit colour whatever the source's format. Qt's smooth scaling of a
// one-bit image stays one-bit and loses its colours, so palette images are widened
// first.
QImage coverImage(const QImage& image, QSize box);

}  // namespace kb::views
