#include "views/capture/capture_image.h"

#include <QtEndian>
#include <memory>

#include "codec/data_url.h"
#include "codec/png_decoder.h"
#include "views/capture/capture_trace.h"

namespace kb::views::capture {

namespace {

constexpr bool kLittleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;

// The shell's own PNGs (8-bit RGBA) decode straight into the image's memory, several
// times faster than the general decoder; anything else goes through Qt.
QImage decodeFast(const std::vector<std::uint8_t>& bytes) {
    if (!kLittleEndian) return {};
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

// The Qt format that reads a frame's bytes as they are.
QImage::Format qtFormatOf(PixelFormat format) {
    switch (format) {
        case PixelFormat::Bgrx8:
            return kLittleEndian ? QImage::Format_RGB32 : QImage::Format_Invalid;
        case PixelFormat::Bgra8:
            return kLittleEndian ? QImage::Format_ARGB32 : QImage::Format_Invalid;
        case PixelFormat::Rgba8:
            return QImage::Format_RGBA8888;
    }
    return QImage::Format_Invalid;
}

}  // namespace

QImage frameImage(CapturedFrame& frame, CaptureTrace* trace) {
    if (frame.empty()) return {};
    const QImage::Format format = qtFormatOf(frame.image.format);
    if (format == QImage::Format_Invalid) return {};
    makeOpaque(frame);
    if (trace) trace->mark("opaque");
    // The image holds a copy of the frame, and with it the pixels, until its last copy
    // goes; it is read-only, so a write would detach into a copy of its own.
    auto* keep = new CapturedFrame(frame);
    const ImageView& v = frame.image;
    return QImage(
        v.data, int(v.width), int(v.height), qsizetype(v.stride), format,
        [](void* held) { delete static_cast<CapturedFrame*>(held); }, keep);
}

CapturedFrame decodeCaptureFrame(std::string_view dataUrl, CaptureTrace* trace) {
    auto bytes = data_url::decode(dataUrl);
    if (trace) trace->mark("base64");
    if (!bytes) return {};
    QImage image = decodeFast(*bytes);
    if (image.isNull() && !image.loadFromData(bytes->data(), int(bytes->size()), "PNG")) return {};
    if (trace) trace->mark("png");
    PixelFormat format = PixelFormat::Bgrx8;
    if (!kLittleEndian || image.hasAlphaChannel()) {
        image = image.convertToFormat(QImage::Format_RGBA8888);
        format = PixelFormat::Rgba8;
    } else if (image.format() != QImage::Format_RGB32) {
        image = image.convertToFormat(QImage::Format_RGB32);
    }
    if (image.isNull()) return {};
    auto held = std::make_shared<const QImage>(std::move(image));
    CapturedFrame frame;
    frame.image =
        ImageView{held->constBits(), std::uint32_t(held->width()), std::uint32_t(held->height()),
                  std::size_t(held->bytesPerLine()), format};
    frame.storage = std::move(held);
    return frame;
}

}  // namespace kb::views::capture
