#pragma once

#include <QWidget>
#include <optional>

#include "views/capture/geometry.h"

namespace kb::views::capture {

class CaptureController;

// The capture face is built from stacked child widgets, bottom first in creation
// order: image, selection box (annotations join above it), size label, handles, hint.
// Layers only draw the controller's state and let the pointer through to the face.
class StageLayer : public QWidget {
    Q_OBJECT
  public:
    StageLayer(const CaptureController& controller, QWidget* parent);

  protected:
    const CaptureController& controller_;
};

class StageImageLayer : public StageLayer {
    Q_OBJECT
  public:
    StageImageLayer(const CaptureController& controller, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// The shade, or the selection box with everything outside it dimmed.
class SelectionLayer : public StageLayer {
    Q_OBJECT
  public:
    SelectionLayer(const CaptureController& controller, QWidget* parent);

    // Repaints what a change of the chosen area alters; no area on either side means all.
    void showChange(const std::optional<Rect>& before, const std::optional<Rect>& after);

  signals:
    void painted();

  protected:
    void paintEvent(QPaintEvent* event) override;
};

class SizeLabel : public StageLayer {
    Q_OBJECT
  public:
    SizeLabel(const CaptureController& controller, QWidget* parent);
    // Text and place from the state; the top-left corner goes to the rule's position.
    void refresh();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
};

class HintPanel : public StageLayer {
    Q_OBJECT
  public:
    HintPanel(const CaptureController& controller, QWidget* parent);
    void refresh();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString title_;
    QString detail_;
};

}  // namespace kb::views::capture
