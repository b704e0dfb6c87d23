#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codec/image.h"
#include "codec/result.h"
#include "protocol/records.h"

namespace kb::services {

// A monitor as the display source enumerates it, in physical pixels.
struct MonitorArea {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Frames are a codec type, so that the views can hold them too.
using kb::CapturedFrame;

// Takes the one answer of a capture that answers later.
using CaptureAnswer = std::function<void(Result<CapturedFrame>)>;

// The screen-capture facility: one back-end per platform, plus a fake for tests.
class DisplaySource {
  public:
    virtual ~DisplaySource() = default;
    // Monitors in the order the system enumerates them; the primary is not moved.
    virtual Result<std::vector<MonitorArea>> enumerate() = 0;
    // The whole monitor at full resolution, without the pointer. The frame is the
    // caller's: the source never writes into pixels that a copy of it still shows.
    virtual Result<CapturedFrame> capture(const MonitorArea& monitor) = 0;
    // Gets ready ahead of time what a capture of the current layout needs (on X11 the
    // shared-memory segment for the largest monitor), so that the first capture costs
    // what later ones do. Called at start-up and whenever the layout has changed;
    // nothing is captured. A failure only means the next capture prepares for itself.
    virtual Status prepare() { return {}; }

    // Whether a capture waits on another program (the desktop portal, the compositor
    // over D-Bus) for seconds, perhaps while the user answers a question: such a source
    // captures through captureLater and nobody waits for it on the interface's thread.
    virtual bool capturesLater() const { return false; }
    // Captures and calls `answer` exactly once: at once, or later from the event loop of
    // the calling thread. The default answers at once with capture().
    virtual void captureLater(const MonitorArea& monitor, CaptureAnswer answer) {
        answer(capture(monitor));
    }
};

// The platform's own display source (X11 RandR on Linux, GDI on Windows).
std::unique_ptr<DisplaySource> makePlatformDisplaySource();

Result<std::vector<DisplayInfo>> listDisplays(DisplaySource& source);
// The answer carries the frame; its data URL is made only for a caller that needs one
// (writeDataUrl). A frame the PNG encoder would refuse fails here, with its message.
Result<CaptureResult> captureDisplay(DisplaySource& source, std::uint64_t displayIndex);
// The same through captureLater; `done` is called exactly once.
void captureDisplayLater(DisplaySource& source, std::uint64_t displayIndex,
                         std::function<void(Result<CaptureResult>)> done);

}  // namespace kb::services
