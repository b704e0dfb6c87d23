/*
 * Makes a 76 x 56 WebP data-URL thumbnail of an uploaded image, synchronously or on the global
 * thread pool. previewPlacement decides where the scaled image sits on the canvas.
 */
#include "views/common/cloud/upload_preview.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPromise>
#include <QThreadPool>
#include <algorithm>
#include <cmath>

namespace kb::views::cloud {

namespace {
int roundHalfUp(double value) {
    // Halves round upward: 6.5 becomes 7 and -0.5 becomes 0.
    return static_cast<int>(std::floor(value + 0.5));
}
}  // namespace

QRect previewPlacement(int width, int height) {
    // The smaller ratio fits the whole image. For 1920x1080, scale is 76/1920, giving w 76 and h
    // 42.75 rounded to 43. The rect is then (0, 7, 76, 43).
    const double scale = std::min(double(kPreviewWidth) / width, double(kPreviewHeight) / height);
    const int w = std::max(1, roundHalfUp(width * scale));
    const int h = std::max(1, roundHalfUp(height * scale));
    return QRect(roundHalfUp((kPreviewWidth - w) / 2.0), roundHalfUp((kPreviewHeight - h) / 2.0), w,
                 h);
}

std::optional<std::string> makeUploadPreview(const QByteArray& bytes,
                                             std::string_view contentType) {
    if (!contentType.starts_with("image/")) return std::nullopt;
    QBuffer source;
    source.setData(bytes);
    QImageReader reader(&source);
    // size() reads only the header, so unreadable or zero-sized images are refused before any
    // decoding.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return std::nullopt;
    const QRect placed = previewPlacement(size.width(), size.height());
    // Big exports are decoded straight to a small size: the preview never needs more.
    if (size.width() > 4 * kPreviewWidth && size.height() > 4 * kPreviewHeight)
        reader.setScaledSize(
            QSize(std::max(placed.width(), 1) * 4, std::max(placed.height(), 1) * 4));
    const QImage image = reader.read();
    if (image.isNull()) return std::nullopt;

    QImage canvas(kPreviewWidth, kPreviewHeight, QImage::Format_ARGB32_Premultiplied);
    // The ground colour shows in the bars left around an image whose aspect differs from the
    // canvas.
    canvas.fill(QColor(0xf8, 0xfa, 0xfc));
    {
        // The painter is scoped so that drawing ends before the canvas is saved.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(placed, image);
    }
    QByteArray webp;
    QBuffer target(&webp);
    target.open(QIODevice::WriteOnly);
    // Quality 72. A failed save, or one yielding no bytes (e.g. no WebP writer), gives no preview.
    if (!canvas.save(&target, "WEBP", 72) || webp.isEmpty()) return std::nullopt;
    return "data:image/webp;base64," + webp.toBase64().toStdString();
}

QCoro::Task<std::optional<std::string>> makeUploadPreviewAsync(QByteArray bytes,
                                                               std::string contentType) {
    using Preview = std::optional<std::string>;
    // Shared ownership keeps the promise alive for both the worker lambda and this coroutine.
    auto promise = std::make_shared<QPromise<Preview>>();
    QFuture<Preview> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start(
        [promise, bytes = std::move(bytes), contentType = std::move(contentType)] {
            promise->addResult(makeUploadPreview(bytes, contentType));
            promise->finish();
        });
    // The coroutine resumes once the worker calls finish().
    co_await future;
    co_return future.result();
}

}  // namespace kb::views::cloud
