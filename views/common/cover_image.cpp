#include "views/common/cover_image.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <cmath>

namespace kb::views {

namespace {

// Smooth scaling keeps one-bit and palette images in their format and loses colours.
QImage widened(const QImage& image) {
    return image.depth() == 32 && image.colorCount() == 0
               ? image
               : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The smallest size with the image's aspect that covers `box`; the image's own size when
// it is no larger than that.
QSize coverSize(QSize image, QSize box) {
    const double scale =
        std::max(double(box.width()) / image.width(), double(box.height()) / image.height());
    if (scale >= 1.0) return image;
    return QSize(std::max(1, int(std::ceil(image.width() * scale))),
                 std::max(1, int(std::ceil(image.height() * scale))));
}

bool isPalette(QImage::Format format) {
    return format == QImage::Format_Mono || format == QImage::Format_MonoLSB ||
           format == QImage::Format_Indexed8;
}

}  // namespace

QImage coverImage(const QImage& image, QSize box) {
    if (image.isNull() || box.isEmpty()) return {};
    const QImage scaled =
        widened(image).scaled(box, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return scaled.copy((scaled.width() - box.width()) / 2, (scaled.height() - box.height()) / 2,
                       box.width(), box.height());
}

QImage decodeImage(const QByteArray& bytes, QSize coverBox, int allocationMiB) {
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    reader.setAllocationLimit(allocationMiB);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return {};
    const bool shrink = !coverBox.isEmpty() && coverSize(size, coverBox) != size;
    // Formats that can decode at a smaller size (JPEG) never hold the full one; palette
    // images are scaled after decoding, once widened, to keep their colours.
    if (shrink && !isPalette(reader.imageFormat())) reader.setScaledSize(coverSize(size, coverBox));
    QImage image = reader.read();
    if (image.isNull() || !shrink || image.size() != size) return image;
    return widened(image).scaled(coverSize(size, coverBox), Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation);
}

}  // namespace kb::views
