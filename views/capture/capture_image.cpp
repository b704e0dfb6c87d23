#include "views/capture/capture_image.h"

#include <QtEndian>

#include "codec/data_url.h"
#include "codec/png_decoder.h"
#include "views/capture/capture_trace.h"

namespace kb::views::capture {

namespace {

// The shell's own PNGs (8-bit RGBA) decode straight into the image's memory, several
// times faster than the general decoder; anything else goes through Qt.
QImage decodeFast(const std::vector<std::uint8_t>& bytes) {
    if (QSysInfo::ByteOrder != QSysInfo::LittleEndian) return {};
    auto header = png::readRgbaHeader(bytes);
    if (!header) return {};
    // Screen captures are opaque; as RGB32 every paint is a plain copy instead of a blend.
    QImage image(int(header->width), int(header->height), QImage::Format_RGB32);
    if (image.isNull()) return {};
    if (!png::decodeRgbaInto(bytes, image.bits(), std::size_t(image.bytesPerLine()),
                             PixelFormat::Bgra8))
        return {};
    return image;
}

}  // namespace

QImage decodeCaptureImage(std::string_view dataUrl, CaptureTrace* trace) {
    auto bytes = data_url::decode(dataUrl);
    if (trace) trace->mark("base64");
    if (!bytes) return {};
    QImage image = decodeFast(*bytes);
    if (image.isNull() && !image.loadFromData(bytes->data(), int(bytes->size()), "PNG")) return {};
    if (image.format() == QImage::Format_ARGB32) image.reinterpretAsFormat(QImage::Format_RGB32);
    if (trace) trace->mark("png");
    return image;
}

}  // namespace kb::views::capture
