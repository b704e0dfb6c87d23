/*
 * Turns the editor state into the exported picture. exportGeometry maps the selection from stage
 * pixels to image pixels. composeCapture copies or scales that region of the frame onto an RGB32
 * surface and paints the committed annotations over it. encodePng and pngDataUrl turn the surface
 * into PNG bytes and then a data URL; composeCapturePng chains the steps and passes on the first
 * error.
 */
#include "views/capture/export/compose.h"

#include <QPainter>
#include <QSysInfo>
#include <algorithm>

#include "codec/data_url.h"
#include "codec/png_encoder.h"
#include "views/capture/capture_image.h"
#include "views/capture/render/export_painter.h"

namespace kb::views::capture {

namespace {

// Halves round up, so 2.5 gives 3.
int rounded(double v) {
    return int(roundHalfUp(v));
}

// The rule's own smallest exported selection: looser than a valid selection on screen.
bool exportsSelection(const std::optional<Rect>& selection) {
    // A 5x5 selection is exported; 4x100 falls back to the whole stage.
    return selection && selection->width > 4 && selection->height > 4;
}

}  // namespace

ExportGeometry exportGeometry(const std::optional<Rect>& selection, Size stage, int imageWidth,
                              int imageHeight) {
    ExportGeometry g;
    g.area = exportsSelection(selection) ? *selection : Rect{0, 0, stage.width, stage.height};
    // Image pixels per stage pixel: a 2560-wide image on a 1280-wide stage gives sx 2.
    // composeCapture makes sure the stage is positive before calling this.
    g.sx = double(imageWidth) / stage.width;
    g.sy = double(imageHeight) / stage.height;
    // The export is at least one pixel each way, while the source rectangle keeps the plain
    // rounding; an area 101 wide at sx 1.5 gives 151.5, so 152.
    g.width = std::max(1, rounded(g.area.width * g.sx));
    g.height = std::max(1, rounded(g.area.height * g.sy));
    g.sourceX = rounded(g.area.x * g.sx);
    g.sourceY = rounded(g.area.y * g.sy);
    g.sourceWidth = rounded(g.area.width * g.sx);
    g.sourceHeight = rounded(g.area.height * g.sy);
    return g;
}

Result<QImage> composeCapture(const EditorState& state, const QImage& capture, Size stage) {
    if (!state.session.captureImage || !(stage.width > 0) || !(stage.height > 0))
        return fail("No capture is ready");
    // The stage's picture shares the captured frame; without it the frame is wrapped here.
    QImage frame = capture;
    if (frame.isNull()) {
        // The stored frame is copied and then wrapped as an image.
        CapturedFrame pixels = *state.session.captureImage;
        frame = frameImage(pixels);
    }
    if (frame.isNull()) return fail("Could not load capture");

    const ExportGeometry g = exportGeometry(state.selection, stage, frame.width(), frame.height());
    const QRect source(g.sourceX, g.sourceY, g.sourceWidth, g.sourceHeight);
    QImage surface;
    // With matching sizes and an RGB32 frame the region is copied. Otherwise it is scaled smoothly
    // onto a surface filled with black first, so any part of the source outside the frame stays
    // black.
    if (source.width() == g.width && source.height() == g.height &&
        frame.format() == QImage::Format_RGB32) {
        // The usual case: a plain copy of the region, pixel for pixel.
        surface = frame.copy(source);
    } else {
        surface = QImage(g.width, g.height, QImage::Format_RGB32);
        if (!surface.isNull()) {
            surface.fill(Qt::black);
            QPainter p(&surface);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(0, 0, g.width, g.height), frame, QRectF(source));
        }
    }
    if (surface.isNull()) return fail("Could not edit screenshot");

    if (!state.document.empty()) {
        QPainter p(&surface);
        // Annotations are painted in document order with the export area and scale, so their stage
        // coordinates land on the surface's pixels.
        for (const Annotation& a : state.document.annotations())
            drawAnnotation(p, frame, a, g.area, g.sx, g.sy);
    }
    return surface;
}

Result<std::vector<std::uint8_t>> encodePng(const QImage& image) {
    QImage pixels = image;
    PixelFormat format = PixelFormat::Bgrx8;
    // RGB32 is B, G, R, X in memory on little-endian machines; anything else is converted.
    if (pixels.format() != QImage::Format_RGB32 || QSysInfo::ByteOrder != QSysInfo::LittleEndian) {
        // RGBA8888 keeps R, G, B, A byte order on any machine, so its format tag needs no byte
        // order check.
        pixels = image.convertToFormat(QImage::Format_RGBA8888);
        format = PixelFormat::Rgba8;
    }
    if (pixels.isNull()) return fail("Could not encode screenshot");
    const ImageView view{pixels.constBits(), std::uint32_t(pixels.width()),
                         std::uint32_t(pixels.height()), std::size_t(pixels.bytesPerLine()),
                         format};
    auto png = png::encodeRgba(view);
    if (!png) return fail("Could not encode screenshot");
    return std::move(png).value();
}

Result<std::vector<std::uint8_t>> composeCapturePng(const EditorState& state, const QImage& capture,
                                                    Size stage) {
    auto surface = composeCapture(state, capture, stage);
    if (!surface) return std::move(surface).takeError();
    return encodePng(*surface);
}

Result<std::string> pngDataUrl(const std::vector<std::uint8_t>& png) {
    // Empty bytes are refused before the data URL is built.
    if (png.empty()) return fail("Could not read screenshot");
    return data_url::encodePng(png);
}

}  // namespace kb::views::capture
