#include "views/capture/capture_image.h"

#include "codec/data_url.h"
#include "views/capture/capture_trace.h"

namespace kb::views::capture {

QImage decodeCaptureImage(std::string_view dataUrl, CaptureTrace* trace) {
    auto bytes = data_url::decode(dataUrl);
    if (trace) trace->mark("base64");
    if (!bytes) return {};
    QImage image;
    if (!image.loadFromData(bytes->data(), int(bytes->size()), "PNG")) return {};
    // Screen captures are opaque; as RGB32 every paint is a plain copy instead of a blend.
    if (image.format() == QImage::Format_ARGB32) image.reinterpretAsFormat(QImage::Format_RGB32);
    if (trace) trace->mark("png");
    return image;
}

}  // namespace kb::views::capture
