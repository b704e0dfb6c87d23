/*
 * Draws the capture's own pointer shapes and picks which one a tool or a resize handle gets. Both
 * drawn cursors stroke their path twice through outlinedGlyph and fall back to Qt's built-in shape
 * when the pixmap cannot be made; stageCursorFor asks the tool table which stage cursor a tool
 * wants.
 */
#include "views/capture/capture_cursors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "views/capture/tools/tool_table.h"

namespace kb::views::capture {

namespace {

// A white stroke over a wider black one, so the shape shows on any picture.
QPixmap outlinedGlyph(int side, const QPainterPath& path, double outer, double inner) {
    QPixmap pixmap(side, side);
    // A null pixmap is handed back unpainted, and each caller then uses a built-in cursor instead.
    if (pixmap.isNull()) return pixmap;
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Black first, then the narrower white stroke on top, leaving a black rim of (outer - inner) /
    // 2 each side: (5 - 2.4) / 2 = 1.3 px for the crosshair.
    p.strokePath(path, QPen(Qt::black, outer, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.strokePath(path, QPen(Qt::white, inner, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    return pixmap;
}

}  // namespace

QCursor crosshairCursor() {
    QPainterPath plus;
    // Both arms run from 7 to 25 and cross at 16, the centre of the 32 px square, which is also
    // the hot spot.
    plus.moveTo(16, 7);
    plus.lineTo(16, 25);
    plus.moveTo(7, 16);
    plus.lineTo(25, 16);
    const QPixmap pixmap = outlinedGlyph(32, plus, 5, 2.4);
    return pixmap.isNull() ? QCursor(Qt::CrossCursor) : QCursor(pixmap, 16, 16);
}

QCursor textBeamCursor() {
    QPainterPath beam;
    beam.moveTo(8, 4);
    beam.lineTo(16, 4);
    beam.moveTo(12, 4);
    beam.lineTo(12, 20);
    beam.moveTo(8, 20);
    beam.lineTo(16, 20);
    const QPixmap pixmap = outlinedGlyph(24, beam, 4, 1.7);
    return pixmap.isNull() ? QCursor(Qt::IBeamCursor) : QCursor(pixmap, 12, 12);
}

QCursor stageCursorFor(Tool tool) {
    return stageCursor(tool) == StageCursor::TextBeam ? textBeamCursor() : crosshairCursor();
}

Qt::CursorShape resizeCursor(Handle handle) {
    // Opposite handles share one arrow, since both drag along the same axis.
    switch (handle) {
        case Handle::N:
        case Handle::S:
            return Qt::SizeVerCursor;
        case Handle::E:
        case Handle::W:
            return Qt::SizeHorCursor;
        case Handle::NW:
        case Handle::SE:
            return Qt::SizeFDiagCursor;
        case Handle::NE:
        case Handle::SW:
            return Qt::SizeBDiagCursor;
    }
    // Reached only for a value outside the enum's cases.
    return Qt::ArrowCursor;
}

}  // namespace kb::views::capture
