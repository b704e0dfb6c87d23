#pragma once

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "views/capture/capture_keys.h"
#include "views/capture/capture_trace.h"
#include "views/capture/editor_controller.h"
#include "views/capture/editor_state.h"

namespace kb {
class ShellClient;
}
namespace kb::views {
class Analytics;
}

namespace kb::views::capture {

// The capture lifecycle on the editor state: trigger, capture, overlay, cancel, and the
// input the face forwards. Every step reads the state as it is when the step runs.
class CaptureController : public QObject {
    Q_OBJECT
  public:
    // Waits for the next display frame of the face.
    using FrameWait = std::function<QCoro::Task<>()>;

    CaptureController(ShellClient& shell, Analytics& analytics, QObject* parent = nullptr);

    const EditorState& state() const { return state_; }
    const QImage& image() const { return image_; }
    Size stageSize() const { return stage_; }
    void setStageSize(Size stage) { stage_ = stage; }
    void setFrameWait(FrameWait wait) { frameWait_ = std::move(wait); }

    // Reads the display list once, listens for the shell's capture events and exposes
    // the editor to the control socket.
    QCoro::Task<> load();

    QCoro::Task<> toggleCapture();
    QCoro::Task<> startCapture();
    QCoro::Task<> cancelCapture();

    // Pointer input in face coordinates (the stage fills the face). Each press returns
    // whether it started a gesture; moves and the release then go to that gesture.
    bool pressStage(Point client);
    bool pressAnnotation(const std::string& id, Point client);
    bool pressSelectionHandle(Handle handle);
    bool pressAnnotationHandle(Handle handle);
    void movePointer(Point client);
    // Release, or the pointer was taken away.
    void releasePointer(Point client);
    // The committed annotation that takes a press at this face point, topmost first.
    std::optional<std::string> annotationAt(Point client) const;

    // Returns whether the key was handled (its default is then suppressed).
    bool pressKey(const KeyInput& key, bool typingIntoField);

    // The undo, copy, save and upload keys act through the action wired to them by the
    // part that implements it. A key whose action is not wired is left unhandled, so it
    // is never swallowed silently; it acts from the moment its action is wired. An empty
    // action unwires. Cancel and nudge are the controller's own.
    using KeyActionHandler = std::function<void()>;
    void wireAction(KeyAction action, KeyActionHandler handler);
    bool isWired(KeyAction action) const { return actions_.contains(action); }

    // Editing operations shared by keys, the inline editor and the toolbar.
    void selectTool(Tool tool);
    void setTextValue(std::string value);
    void commitText();
    void cancelText();
    void undo();
    void redo();
    void clearEditor();
    // Any other change through the editor (style choices from the toolbar).
    void edit(const std::function<void(EditorController&)>& change);

    // The copy, save and upload actions. Starting one marks the editor busy; it fails
    // without a picture or while another action or a capture runs.
    bool beginAction(BusyAction action);
    // Ends the action; `closeCapture` resets the editor (the capture is over).
    void endAction(bool closeCapture);
    void setStatus(std::string status);

    // The face has painted the open overlay and flushed it to the screen.
    void notePainted();
    bool awaitingFirstPaint() const { return awaitingFirstPaint_; }

  signals:
    void changed();

  private:
    void loadCapture(std::string image, const std::string& label, Size naturalSize);
    QCoro::Task<> switchOverlayOn();
    void reset();
    Point toStage(Point client) const;
    // Applies the standing rule, starts the overlay once the picture is ready, repaints.
    void commit();

    ShellClient& shell_;
    Analytics& analytics_;
    EditorState state_;
    EditorController editor_{state_};
    QImage image_;
    Size stage_;
    FrameWait frameWait_;
    std::map<KeyAction, KeyActionHandler> actions_;
    CaptureTrace trace_;
    // Counts changes of overlayActive, captureImage and imageLoaded.
    std::uint64_t overlayEpoch_ = 0;
    bool awaitingFirstPaint_ = false;
};

}  // namespace kb::views::capture
