/*
 * Helpers for the OCR tests. renderText draws known lines into an RGB32 image, much as a desktop
 * would, and grayOf turns that image into the GrayImage the recognizer reads. characterAccuracy
 * then scores recognized text against the expected text, once collapsedSpaces has reduced every
 * whitespace run in both texts to one space.
 */
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>
#include <string>
#include <vector>

#include "views/capture/ocr/text_image.h"

namespace kb::views::capture::ocr::testing {

// Screen text rendered by us: `lines` in `family` at `pixelSize` logical pixels, at a
// screen scale of `scale`, dark on light or light on dark, antialiased as on a desktop.
inline QImage renderText(const std::vector<QString>& lines, const QString& family, int pixelSize,
                         double scale, bool lightOnDark, int width = 0) {
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setHintingPreference(QFont::PreferFullHinting);
    // Lines sit 1.5 sizes apart, and one extra size of height makes room for the margins. With
    // size 14 and two lines the step is 21 and the height is 21 × 2 + 14 = 56 logical pixels.
    const int lineStep = int(pixelSize * 1.5);
    const int logicalWidth = width > 0 ? width : pixelSize * 34;
    const int logicalHeight = lineStep * int(lines.size()) + pixelSize;
    // The buffer is the logical size times scale. The device pixel ratio lets the painter work in
    // logical units while text is rasterised at full resolution.
    QImage image(int(logicalWidth * scale), int(logicalHeight * scale), QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    image.fill(lightOnDark ? QColor(0x0d, 0x11, 0x17) : QColor(0xff, 0xff, 0xff));
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    p.setPen(lightOnDark ? QColor(0xe6, 0xed, 0xf3) : QColor(0x1f, 0x23, 0x28));
    for (std::size_t i = 0; i < lines.size(); ++i)
        p.drawText(QPointF(pixelSize * 0.6, pixelSize * 0.5 + lineStep * double(i) + pixelSize),
                   lines[i]);
    p.end();
    // The ratio is reset so that callers measure plain pixels, not logical units.
    image.setDevicePixelRatio(1.0);
    return image;
}

inline GrayImage grayOf(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    // The row stride is passed apart from the width, so the reader does not assume rows are
    // exactly width × 4 bytes.
    return grayFromRgb32(rgb.constBits(), rgb.width(), rgb.height(),
                         std::size_t(rgb.bytesPerLine()));
}

// White space runs as one space, none at the ends.
inline std::string collapsedSpaces(const std::string& text) {
    std::string out;
    bool space = false;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f') {
            // space is set only once output exists, so leading whitespace is dropped. Trailing
            // whitespace sets it, but no later character writes it out: "  a \n b " becomes "a b".
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

// 1 - (edit distance / expected length), on code units, spaces collapsed.
inline double characterAccuracy(const std::string& expected, const std::string& got) {
    const std::string a = collapsedSpaces(expected), b = collapsedSpaces(got);
    // Single-row Levenshtein: row[j] holds the distance between the first i characters of a and
    // the first j of b. diagonal carries the previous row's row[j-1] before it is overwritten.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    // An empty expected text scores 1 only against an empty result, which avoids dividing by zero.
    // Otherwise, expecting "abc" and getting "abd" gives distance 1 and accuracy 1 − 1/3.
    if (a.empty()) return b.empty() ? 1.0 : 0.0;
    return 1.0 - double(row[b.size()]) / double(a.size());
}

}  // namespace kb::views::capture::ocr::testing
