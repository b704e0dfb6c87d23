#pragma once

#include <QImage>
#include <string_view>

#include "codec/image.h"

namespace kb::views::capture {

class CaptureTrace;

// The picture of a captured frame, ready to paint, on the frame's own pixels (no copy):
// the image keeps the frame alive. A BGRX frame is made opaque in place first, since
// Qt reads the fourth byte of RGB32 as alpha. A null image for an empty frame.
QImage frameImage(CapturedFrame& frame, CaptureTrace* trace = nullptr);

// The picture inside a PNG data URL as a frame (for a shell that answers in JSON); an
// empty frame when it cannot be read.
CapturedFrame decodeCaptureFrame(std::string_view dataUrl, CaptureTrace* trace = nullptr);

}  // namespace kb::views::capture
