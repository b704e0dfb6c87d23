#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QRect>
#include <optional>
#include <string>
#include <string_view>

namespace kb::views::cloud {

inline constexpr int kPreviewWidth = 76;
inline constexpr int kPreviewHeight = 56;

// Where an image of width x height lands on the preview canvas: scaled to fit (small
// images are enlarged), at least 1 pixel each way, centred, halves rounded up.
QRect previewPlacement(int width, int height);

// The uploaded file as a 76 x 56 WebP data URL on a #f8fafc ground; none for a file
// that is not an image or cannot be read or encoded.
std::optional<std::string> makeUploadPreview(const QByteArray& bytes, std::string_view contentType);

// The same, made on a worker thread: decoding a large export must not hold up the face.
QCoro::Task<std::optional<std::string>> makeUploadPreviewAsync(QByteArray bytes,
                                                               std::string contentType);

}  // namespace kb::views::cloud
