#pragma once

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "protocol/records.h"
#include "views/capture/capture_command.h"
#include "views/capture/capture_keys.h"
#include "views/capture/capture_trace.h"
#include "views/capture/editor_controller.h"
#include "views/capture/editor_state.h"
#include "views/common/guarded_task.h"

namespace kb {
class ShellClient;
}
namespace kb::views {
class Analytics;
}

namespace kb::views::capture {

// Runs the copy, save and upload actions that keys and toolbar buttons ask for.
class ActionRunner {
  public:
    virtual ~ActionRunner() = default;
    // Whether this view offers the action at all (uploads need the service).
    virtual bool offers(CaptureAction action) const = 0;
    virtual void run(CaptureAction action) = 0;
    // Stops the running action where it can be stopped (reading text); false when
    // nothing was stopped.
    virtual bool stop() { return false; }
};

// The capture lifecycle on the editor state: trigger, capture, overlay, cancel, and the
// input the face forwards. Every step reads the state as it is when the step runs.
class CaptureController : public QObject {
    Q_OBJECT
  public:
    // The most the overlay waits for its first paint once the shell has shown it.
    static constexpr std::chrono::milliseconds kFirstPaintLimit{1000};
    // Readies the face's first paint of a loaded picture, before the window is shown.
    using PaintReady = std::function<void()>;

    CaptureController(ShellClient& shell, Analytics& analytics, QObject* parent = nullptr);

    const EditorState& state() const { return state_; }
    // The captured frame as a picture, on the frame's own pixels.
    const QImage& image() const { return image_; }
    Size stageSize() const { return stage_; }
    void setStageSize(Size stage) { stage_ = stage; }
    void setPaintReady(PaintReady ready) { paintReady_ = std::move(ready); }
    // Whether the user keeps every capture on the first listed display instead of the
    // one under the pointer; read at each capture start.
    void setAlwaysFirstDisplay(std::function<bool()> setting) {
        alwaysFirstDisplay_ = std::move(setting);
    }

    // Reads the display list once, listens for the shell's capture events and exposes
    // the editor to the control socket.
    QCoro::Task<> load();

    GuardedTask toggleCapture();
    GuardedTask startCapture();
    GuardedTask cancelCapture();

    // Pointer input in face coordinates (the stage fills the face). Each press returns
    // whether it started a gesture; moves and the release then go to that gesture.
    bool pressStage(Point client);
    bool pressAnnotation(const std::string& id, Point client);
    bool pressSelectionHandle(Handle handle);
    bool pressAnnotationHandle(Handle handle);
    void movePointer(Point client);
    // The pointer moved over the face without a gesture (the magnifier follows it), or
    // left it (none).
    void hoverPointer(std::optional<Point> client);
    // Where the pointer is on the stage, if it is over the face.
    std::optional<Point> pointer() const { return pointer_; }
    // Release, or the pointer was taken away.
    void releasePointer(Point client);
    // The committed annotation that takes a press at this face point, topmost first.
    std::optional<std::string> annotationAt(Point client) const;

    // Returns whether the key was handled (its default is then suppressed).
    bool pressKey(const KeyInput& key, bool typingIntoField);

    // What keys and toolbar buttons ask for. The editor's own commands run here; the
    // finishing actions run through the action runner, and without one (or for an
    // action it does not offer) nothing runs: false, so such a key is never swallowed.
    bool run(const Command& command);
    void setActionRunner(ActionRunner* runner);
    // The runner is going away; nothing is redrawn.
    void dropActionRunner(const ActionRunner* runner) {
        if (runner_ == runner) runner_ = nullptr;
    }
    bool offers(CaptureAction action) const { return runner_ && runner_->offers(action); }
    // The runner's offer changed (an uploader came); the face shows it.
    void actionsChanged() { emit changed(); }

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
    bool beginAction(CaptureAction action);
    // Ends the action; `closeCapture` resets the editor (the capture is over).
    void endAction(bool closeCapture);
    void setStatus(std::string status);

    // The colour of the captured pixel under the pointer, "#rrggbb", to the clipboard.
    GuardedTask copyColorUnderPointer();

    // The face has painted the open overlay and flushed it to the screen.
    void notePainted();
    bool awaitingFirstPaint() const { return awaitingFirstPaint_; }

  signals:
    void changed();
    // Only the pointer moved; what follows the pointer redraws, nothing else.
    void pointerMoved();
    // The overlay of this capture has been painted on the screen for the first time.
    void overlayPainted();

  private:
    void loadCapture(CaptureResult capture);
    GuardedTask switchOverlayOn();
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
    PaintReady paintReady_;
    std::function<bool()> alwaysFirstDisplay_;
    std::optional<Point> pointer_;
    ActionRunner* runner_ = nullptr;
    CaptureTrace trace_;
    // Counts changes of overlayActive, captureImage and imageLoaded.
    std::uint64_t overlayEpoch_ = 0;
    bool awaitingFirstPaint_ = false;
    QTimer firstPaintLimit_;
};

}  // namespace kb::views::capture
