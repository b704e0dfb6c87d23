#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include "codec/transfer_limits.h"

namespace kb::views {

// The image smoothly scaled to cover `box` (aspect kept, the excess cut off evenly on
// both sides), in 32-bit colour whatever the source's format. Qt's smooth scaling of a
// one-bit image stays one-bit and loses its colours, so palette images are widened
// first.
QImage coverImage(const QImage& image, QSize box);

// Image bytes from outside, decoded within `allocationMiB` of pixels (a larger image is
// refused and gives a null image). With a `coverBox`, a larger image comes out just big
// enough to cover it, scaled while it is decoded where its format allows.
QImage decodeImage(const QByteArray& bytes, QSize coverBox = {},
                   int allocationMiB = limits::kThumbnailDecodeMiB);

}  // namespace kb::views
