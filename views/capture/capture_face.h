#pragma once

#include <QCursor>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>

#include "shell_client/shell_client.h"
#include "views/capture/capture_controller.h"
#include "views/capture/export/capture_actions.h"
#include "views/common/analytics.h"

namespace kb::views {

class LocalStore;

namespace capture {
class AnnotationHandle;
class CaptureStatusLine;
class CaptureToolbar;
class AnnotationLayer;
class HintPanel;
class InlineTextEditor;
class Magnifier;
class PinBoard;
class SelectionHandle;
class SelectionLayer;
class SizeLabel;
class StageImageLayer;
class TextEditorBackdrop;
}  // namespace capture

// The face of the capture window: draws the editor state and forwards input to the
// controller, which holds every rule.
class CaptureFace : public QWidget {
    Q_OBJECT
  public:
    // The view's load sequence calls controller().load() once the saved settings are read.
    // `store` keeps the file-name sequence; without one the face keeps it in memory.
    explicit CaptureFace(std::unique_ptr<ShellClient> shell,
                         std::unique_ptr<Analytics> analytics = nullptr,
                         LocalStore* store = nullptr, QWidget* parent = nullptr);
    ~CaptureFace() override;

    ShellClient& shell() { return *shell_; }
    capture::CaptureController& controller() { return *controller_; }
    const capture::AnnotationLayer& annotationLayer() const { return *annotations_; }
    // Copy, save and upload; the upload is offered once its uploader is set.
    capture::CaptureActions& actions() { return *actions_; }
    capture::CaptureToolbar& toolbar() { return *toolbar_; }
    const capture::CaptureStatusLine& statusLine() const { return *status_; }
    capture::Magnifier& magnifier() { return *magnifier_; }
    capture::PinBoard& pins() { return *pins_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The toolbar's buttons and lists pass the capture's keys on to the face first.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool handleKey(QKeyEvent* event);
    void refresh();
    void refreshStage(const capture::EditorState& state, bool stageShown);
    void refreshHandles(const capture::EditorState& state, bool selectionHandles);
    void refreshCursor(std::optional<capture::Point> hover);
    // Before the overlay is shown: everything its first paint needs, so that the first
    // expose only draws.
    void readyFirstPaint();

    std::unique_ptr<ShellClient> shell_;
    std::unique_ptr<Analytics> analytics_;
    std::unique_ptr<capture::CaptureController> controller_;
    std::unique_ptr<LocalStore> ownStore_;
    LocalStore* store_ = nullptr;
    std::unique_ptr<capture::CaptureActions> actions_;
    capture::StageImageLayer* image_ = nullptr;
    capture::SelectionLayer* selection_ = nullptr;
    capture::AnnotationLayer* annotations_ = nullptr;
    capture::SizeLabel* sizeLabel_ = nullptr;
    std::array<capture::SelectionHandle*, 8> handles_{};
    std::array<capture::AnnotationHandle*, 8> annotationHandles_{};
    capture::TextEditorBackdrop* textBackdrop_ = nullptr;
    capture::InlineTextEditor* textEditor_ = nullptr;
    capture::HintPanel* hint_ = nullptr;
    capture::CaptureStatusLine* status_ = nullptr;
    capture::CaptureToolbar* toolbar_ = nullptr;
    capture::Magnifier* magnifier_ = nullptr;
    std::unique_ptr<capture::PinBoard> pins_;
    QCursor crosshair_;
    QCursor textBeam_;
    qint64 shownImageKey_ = 0;
    // What the selection layer last drew, so that it repaints only when that changes.
    std::optional<capture::Rect> shownSelection_;
    bool stageShown_ = false;
    bool shadeShown_ = false;
    bool pointerHeld_ = false;
    bool overAnnotation_ = false;
    enum class FaceCursor { None, Crosshair, TextBeam, Move };
    FaceCursor cursor_ = FaceCursor::None;
};

}  // namespace kb::views
