#pragma once

#include <QImage>
#include <QPainter>
#include <QSizeF>
#include <map>
#include <vector>

#include "views/capture/model/annotation.h"

namespace kb::views::capture {

// The blur areas' patches and the soft shadows, kept until their box or the picture
// changes: dragging something else over a blur then costs a copy, not a blur.
class ScreenPaintCache {
  public:
    // The picture under the stage; changing it (or the stage size) drops every patch.
    void setPicture(const QImage& image, QSizeF stage);

    struct Patch {
        QImage image;   // blurred picture around the rect, in picture pixels
        QRectF source;  // the rect's part of it
    };
    const Patch& blurPatch(const Rect& rect);
    // Keeps the patches of these rects only.
    void retainBlurs(const std::vector<Rect>& rects);

    // A blurred copy of a filled shape's silhouette, with its offset from the shape.
    struct Shadow {
        QImage image;
        QPointF offset;
    };
    const Shadow& calloutShadow(QSizeF box);
    const Shadow& markerShadow(double diameter);

    const QImage& picture() const { return picture_; }
    QSizeF stage() const { return stage_; }
    std::size_t blurCount() const { return blurs_.size(); }

  private:
    QImage picture_;
    QSizeF stage_;
    std::vector<std::pair<Rect, Patch>> blurs_;
    std::map<std::pair<int, int>, Shadow> calloutShadows_;  // in 1/4 px
    std::map<int, Shadow> markerShadows_;
};

// The on-screen look of one annotation (committed or draft) on the stage, in stage
// pixels: borders inside their box, stadium ovals, the highlight multiplied with the
// picture, blur with its red tint, heads in units of the line width, text boxes that
// wrap, marker circles with their shadow.
void paintAnnotation(QPainter& p, const Annotation& annotation, ScreenPaintCache& cache);

// The chosen annotation's dashed outline, 4 px outside its box.
void paintChosenOutline(QPainter& p, const Annotation& annotation);

// On-screen blur strength in stage pixels.
inline constexpr double kScreenBlurSigma = 4;

}  // namespace kb::views::capture
