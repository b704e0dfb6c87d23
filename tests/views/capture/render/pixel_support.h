/*
 * Test helpers for pixel checks: filled makes a premultiplied ARGB image of one colour, at and
 * near read and compare pixels, and inkBounds scans every pixel to find where a predicate such as
 * reddish matches.
 */
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace kb::views::capture::testing {

inline QImage filled(int w, int h, QColor color) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// Alpha is ignored; each of red, green and blue must lie within the tolerance, inclusive.
inline bool near(QColor a, QColor b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

inline QColor at(const QImage& image, int x, int y) {
    return image.pixelColor(x, y);
}

// The smallest rectangle holding every pixel that `ink` accepts; null when none.
inline QRect inkBounds(const QImage& image, const std::function<bool(QColor)>& ink) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Uniting one-pixel rects grows the null start into the bounding box.
            if (ink(image.pixelColor(x, y))) bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

inline bool reddish(QColor c) {
    return c.red() > 150 && c.green() < 90 && c.blue() < 90;
}

}  // namespace kb::views::capture::testing
