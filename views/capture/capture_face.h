#pragma once

#include <QCoroTask>
#include <QCursor>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>

#include "shell_client/shell_client.h"
#include "views/capture/capture_controller.h"
#include "views/capture/export/upload_capture.h"
#include "views/common/analytics.h"

namespace kb::views {

namespace capture {
class AnnotationHandle;
class AnnotationLayer;
class HintPanel;
class InlineTextEditor;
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
    explicit CaptureFace(std::unique_ptr<ShellClient> shell,
                         std::unique_ptr<Analytics> analytics = nullptr, QWidget* parent = nullptr);
    ~CaptureFace() override;

    ShellClient& shell() { return *shell_; }
    capture::CaptureController& controller() { return *controller_; }
    const capture::AnnotationLayer& annotationLayer() const { return *annotations_; }

    // What U and the Upload button use; until set, uploading does nothing.
    void setUploadSteps(capture::UploadCaptureSteps steps);
    QCoro::Task<> uploadCapture();
    const capture::UploadCaptureTiming& lastUploadTiming() const { return uploadTiming_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void refresh();
    void refreshStage(const capture::EditorState& state, bool stageShown);
    void refreshHandles(const capture::EditorState& state, bool selectionHandles);
    void refreshCursor(std::optional<capture::Point> hover);
    QCoro::Task<> nextFrame();

    std::unique_ptr<ShellClient> shell_;
    std::unique_ptr<Analytics> analytics_;
    std::unique_ptr<capture::CaptureController> controller_;
    capture::StageImageLayer* image_ = nullptr;
    capture::SelectionLayer* selection_ = nullptr;
    capture::AnnotationLayer* annotations_ = nullptr;
    capture::SizeLabel* sizeLabel_ = nullptr;
    std::array<capture::SelectionHandle*, 8> handles_{};
    std::array<capture::AnnotationHandle*, 8> annotationHandles_{};
    capture::TextEditorBackdrop* textBackdrop_ = nullptr;
    capture::InlineTextEditor* textEditor_ = nullptr;
    capture::HintPanel* hint_ = nullptr;
    capture::UploadCaptureSteps uploadSteps_;
    capture::UploadCaptureTiming uploadTiming_;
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
