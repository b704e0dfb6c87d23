#include "views/common/cover_image.h"

namespace kb::views {

QImage coverImage(const QImage& image, QSize box) {
    if (image.isNull() || box.isEmpty()) return {};
    const QImage source = image.depth() == 32 && image.colorCount() == 0
                              ? image
                              : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage scaled =
        source.scaled(box, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return scaled.copy((scaled.width() - box.width()) / 2, (scaled.height() - box.height()) / 2,
                       box.width(), box.height());
}

}  // namespace kb::views
