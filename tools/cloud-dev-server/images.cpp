/*
 * Checks an uploaded file by decoding it, accepting only the image formats in kFormats, and
 * produces a PNG thumbnail no larger than the configured bounds. The content type and extension
 * come from the detected format, not from anything the uploader claimed.
 */
#include "images.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace kb::cloud {

namespace {

struct Format {
    const char* name;
    const char* contentType;
    const char* extension;
};

constexpr Format kFormats[] = {
    {"png", "image/png", "png"}, {"jpeg", "image/jpeg", "jpg"},  {"jpg", "image/jpeg", "jpg"},
    {"gif", "image/gif", "gif"}, {"webp", "image/webp", "webp"}, {"bmp", "image/bmp", "bmp"},
};

}  // namespace

Result<CheckedImage> checkImage(const std::string& bytes) {
    // fromRawData does not copy, so bytes must stay alive while the reader uses it.
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The format is detected from the content; "jpeg" and "jpg" both map to image/jpeg.
    const QByteArray format = reader.format();
    const Format* known = nullptr;
    for (const Format& f : kFormats)
        if (format == f.name) known = &f;
    if (!known) return fail("The screenshot must be a PNG, JPEG, GIF, WebP or BMP image");

    QImage image = reader.read();
    if (image.isNull()) return fail("The screenshot image could not be read");
    // Smooth scaling keeps a one-bit image one-bit and loses its colours.
    if (image.depth() < 32) image = image.convertToFormat(QImage::Format_ARGB32);
    // Scaling keeps the aspect ratio: 640x480 becomes 320x240, and 1000x100 becomes 320x32.
    if (image.width() > kThumbnailWidth || image.height() > kThumbnailHeight)
        image = image.scaled(kThumbnailWidth, kThumbnailHeight, Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!image.save(&out, "PNG")) return fail("The thumbnail could not be made");
    return CheckedImage{known->contentType, known->extension, png.toStdString()};
}

}  // namespace kb::cloud
