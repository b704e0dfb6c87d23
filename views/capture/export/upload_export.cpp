/*
 * Turns the controller's capture and committed annotations into PNG bytes and builds numbered file
 * names for them. exportCapturePng crops the stage area out of the full-resolution capture, paints
 * the annotations over it and encodes the result, reporting each failure as a Result error.
 * suggestFileName writes the next sequence number back to the store before it builds the name from
 * cleaned parts, the local time and the padded number.
 */
#include "views/capture/export/upload_export.h"

#include <QBuffer>
#include <QDateTime>
#include <QPainter>
#include <algorithm>
#include <cctype>

#include "views/capture/capture_controller.h"
#include "views/capture/render/export_painter.h"
#include "views/common/local_state.h"

namespace kb::views::capture {

Result<QByteArray> exportCapturePng(const CaptureController& controller) {
    const EditorState& state = controller.state();
    const Size stage = controller.stageSize();
    // Nothing can be exported before the stage has a positive size, because that size is the
    // divisor of the scale factors below.
    if (!state.session.captureImage || stage.width <= 0 || stage.height <= 0)
        return fail("No capture is ready");
    const QImage& capture = controller.image();
    if (capture.isNull()) return fail("Could not load capture");
    Rect area{0, 0, stage.width, stage.height};
    // A selection of 4 stage pixels or less on either side counts as none, so the whole stage is
    // exported.
    if (state.selection && state.selection->width > 4 && state.selection->height > 4)
        area = *state.selection;
    // Stage pixels to capture pixels: a 2560-pixel-wide capture on a 1280-wide stage gives sx = 2,
    // so a selection 100.4 wide becomes 201 pixels.
    const double sx = capture.width() / stage.width;
    const double sy = capture.height() / stage.height;
    const int w = std::max(1, int(roundHalfUp(area.width * sx)));
    const int h = std::max(1, int(roundHalfUp(area.height * sy)));
    QImage surface(w, h, QImage::Format_ARGB32_Premultiplied);
    if (surface.isNull()) return fail("Could not edit screenshot");
    // Starts transparent, so anything the drawn image leaves uncovered stays clear in the PNG.
    surface.fill(Qt::transparent);
    {
        // The painter lives in its own block, so it has finished with the surface before the
        // surface is saved.
        QPainter painter(&surface);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRect source(int(roundHalfUp(area.x * sx)), int(roundHalfUp(area.y * sy)),
                           int(roundHalfUp(area.width * sx)), int(roundHalfUp(area.height * sy)));
        painter.drawImage(QRect(0, 0, w, h), capture, source);
        for (const Annotation& annotation : state.document.annotations())
            drawAnnotation(painter, capture, annotation, area, sx, sy);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!surface.save(&buffer, "PNG") || png.isEmpty()) return fail("Could not encode screenshot");
    return png;
}

namespace {
// Example: "  My Shot! " is trimmed and lower-cased and becomes "my-shot"; an input with no
// letter, digit or dash gives "screen".
std::string cleanPart(std::string_view text) {
    std::string out;
    bool pendingDash = false;
    std::size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    for (char raw : text.substr(begin, end - begin)) {
        const char c = char(std::tolower(static_cast<unsigned char>(raw)));
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') {
            if (pendingDash) out += '-';
            pendingDash = false;
            out += c;
        } else {
            pendingDash = true;
        }
    }
    if (pendingDash) out += '-';
    const std::size_t first = out.find_first_not_of('-');
    if (first == std::string::npos) return "screen";
    return out.substr(first, out.find_last_not_of('-') - first + 1);
}
}  // namespace

std::string suggestFileName(LocalStore& store, std::string_view kind, std::string_view extension) {
    const std::uint64_t next = readFileSequence(store) + 1;
    (void)writeFileSequence(store, next);
    std::string number = std::to_string(next);
    // Pads to three digits: 7 becomes 007, while 1234 is kept whole.
    if (number.size() < 3) number.insert(0, 3 - number.size(), '0');
    const QDateTime now = QDateTime::currentDateTime();
    return "kestrelbay_" + cleanPart(kind) + "_" +
           now.toString("yyyy-MM-dd_HH-mm-ss").toStdString() + "_" + number + "." +
           cleanPart(extension);
}

}  // namespace kb::views::capture
