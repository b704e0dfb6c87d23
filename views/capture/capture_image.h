#pragma once

#include <QImage>
#include <string_view>

namespace kb::views::capture {

class CaptureTrace;

// The picture inside a PNG data URL, ready to blit; a null image when it cannot be read.
QImage decodeCaptureImage(std::string_view dataUrl, CaptureTrace* trace = nullptr);

}  // namespace kb::views::capture
