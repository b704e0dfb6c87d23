#pragma once

#include <QImage>
#include <array>

namespace kb::views::capture {

// What a blur sees beyond the image's edges.
enum class BlurEdge {
    Transparent,  // nothing: the blurred content fades out
    Extend        // the edge pixels repeat
};

// Widths of the three box blurs whose succession approximates a Gaussian of sigma
// (the usual approximation of browsers and Skia); each width is odd.
std::array<int, 3> gaussianBoxes(double sigma);

// How far, in pixels, the blur spreads content beyond where it was.
int blurReach(double sigma);

// Gaussian blur in place; the image is converted to premultiplied ARGB32 first.
void gaussianBlur(QImage& image, double sigma, BlurEdge edge);

}  // namespace kb::views::capture
