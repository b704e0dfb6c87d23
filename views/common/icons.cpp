/*
 * Renders the program's SVG icon drawings, read from Qt resources, into single-colour pixmaps and
 * icons, and draws busy-spinner frames directly with QPainter. drawing loads each SVG's bytes by
 * name and caches them. iconPixmap swaps in the colour and rasterises at a device pixel ratio.
 * icon, checkableIcon and spinnerIcon wrap the pixmaps as QIcons, using the running application's
 * ratio, or 1.0 when none exists.
 */
#include "views/common/icons.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace kb::views {

namespace {

QByteArray drawing(const QString& name) {
    // The cache lives for the whole process and also stores an empty array for a missing or
    // unreadable file, so that name is never looked up on disk again and keeps returning empty.
    static QHash<QString, QByteArray> cache;
    auto it = cache.find(name);
    if (it != cache.end()) return *it;
    QFile file(":/kestrelbay/icons/" + name + ".svg");
    QByteArray svg;
    if (file.open(QIODevice::ReadOnly)) svg = file.readAll();
    cache.insert(name, svg);
    return svg;
}

// Without a QGuiApplication object there is no screen ratio to ask for, so plain 1.0 is used.
qreal screenRatio() {
    return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
}

}  // namespace

QPixmap iconPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio) {
    QByteArray svg = drawing(name);
    if (svg.isEmpty()) return {};
    // The drawings stroke with currentColor; Qt's renderer needs the colour spelled out.
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) return {};
    // Example: size 18 at ratio 1.5 gives qRound(27.0) = 27 device pixels per side; qMax keeps at
    // least one pixel for a zero or tiny size.
    const int pixels = qMax(1, qRound(size * devicePixelRatio));
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // name(HexRgb) drops the alpha channel, so the colour's transparency is applied as painter
        // opacity instead.
        painter.setOpacity(color.alphaF());
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    }
    // With the ratio set, the 27-pixel example above is laid out as 18 logical pixels.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon icon(const QString& name, const QColor& color, int size) {
    QIcon result;
    const QPixmap pixmap = iconPixmap(name, color, size, screenRatio());
    if (pixmap.isNull()) return result;
    // Giving the same pixmap for Disabled stops QIcon from generating its own greyed-out version,
    // so a disabled button keeps the chosen colour.
    result.addPixmap(pixmap, QIcon::Normal);
    result.addPixmap(pixmap, QIcon::Disabled);
    return result;
}

QIcon checkableIcon(const QString& name, const QColor& off, const QColor& on, int size) {
    QIcon result;
    result.addPixmap(iconPixmap(name, off, size, screenRatio()), QIcon::Normal, QIcon::Off);
    result.addPixmap(iconPixmap(name, on, size, screenRatio()), QIcon::Normal, QIcon::On);
    return result;
}

QIcon spinnerIcon(const QColor& color, int angle, int size) {
    const qreal ratio = screenRatio();
    const int pixels = qMax(1, qRound(size * ratio));
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // The stroke is 2 logical pixels, and the ring is inset by one stroke width so it stays
        // inside the pixmap; size 16 at ratio 2 gives 32 pixels, pen 4 and ring (4, 4, 24, 24).
        const qreal pen = 2.0 * ratio;
        const QRectF ring(pen, pen, pixels - 2 * pen, pixels - 2 * pen);
        QColor faint = color;
        // The full circle is a faint track at 30% alpha, and the brighter arc is drawn over it.
        faint.setAlphaF(0.3f);
        painter.setPen(QPen(faint, pen));
        painter.drawEllipse(ring);
        // The 100-degree arc starts at -angle, so a growing angle turns it clockwise; frames at,
        // say, 0, 30, 60 degrees appear to spin.
        painter.setPen(QPen(color, pen, Qt::SolidLine, Qt::RoundCap));
        // Qt counts angles in sixteenths of a degree, counter-clockwise.
        painter.drawArc(ring, -angle * 16, 100 * 16);
    }
    pixmap.setDevicePixelRatio(ratio);
    QIcon result;
    result.addPixmap(pixmap, QIcon::Normal);
    result.addPixmap(pixmap, QIcon::Disabled);
    return result;
}

}  // namespace kb::views
