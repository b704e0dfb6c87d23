#pragma once

#include <QImage>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/result.h"
#include "views/capture/editor_state.h"
#include "views/capture/geometry.h"

namespace kb::views::capture {

// Where the export comes from and how big it is.
struct ExportGeometry {
    Rect area;      // stage pixels: the selection, or the whole stage
    double sx = 1;  // image pixels per stage pixel across
    double sy = 1;  // and down
    int width = 1;  // the exported image in pixels
    int height = 1;
    // The part of the capture copied onto the whole export, in image pixels.
    int sourceX = 0, sourceY = 0, sourceWidth = 0, sourceHeight = 0;
    bool operator==(const ExportGeometry&) const = default;
};

// A selection larger than 4 stage pixels each way is exported; anything smaller (a click
// without a drag) exports the whole stage. Sizes round to the nearest pixel, halves up.
ExportGeometry exportGeometry(const std::optional<Rect>& selection, Size stage, int imageWidth,
                              int imageHeight);

// The edited capture at the capture's own resolution: the exported part of `capture`
// with every committed annotation painted over it in order. The draft and the open text
// editor are not part of it. A null `capture` is decoded afresh from the state's data URL.
Result<QImage> composeCapture(const EditorState& state, const QImage& capture, Size stage);

// The same, as PNG bytes.
Result<std::vector<std::uint8_t>> composeCapturePng(const EditorState& state, const QImage& capture,
                                                    Size stage);

// PNG bytes as a data URL.
Result<std::string> pngDataUrl(const std::vector<std::uint8_t>& png);

// Encodes an opaque picture as PNG.
Result<std::vector<std::uint8_t>> encodePng(const QImage& image);

}  // namespace kb::views::capture
