#pragma once

#include "views/capture/capture_layers.h"
#include "views/capture/render/screen_geometry.h"
#include "views/capture/render/screen_painter.h"

namespace kb::views::capture {

// The committed annotations, then the draft, over the picture; the chosen one with its
// dashed outline. Repaints only the places that changed since the last sync.
class AnnotationLayer : public StageLayer {
    Q_OBJECT
  public:
    AnnotationLayer(const CaptureController& controller, QWidget* parent);
    void sync();
    const ScreenPaintCache& cache() const { return cache_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    ShownScene shown_;
    ScreenPaintCache cache_;
};

// Behind the inline text editor: its box (and for a callout its soft shadow), so the
// field itself only draws text.
class TextEditorBackdrop : public StageLayer {
    Q_OBJECT
  public:
    TextEditorBackdrop(const CaptureController& controller, QWidget* parent);
    void sync();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QRectF box_;  // in face coordinates
    bool callout_ = false;
    Color color_;
    ScreenPaintCache shadows_;
};

}  // namespace kb::views::capture
