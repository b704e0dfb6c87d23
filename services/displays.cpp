/*
 * Lists and captures displays through a DisplaySource. Both capture paths resolve the index
 * against a fresh enumeration in chooseMonitor. They then pass the frame to captureResult, which
 * rejects frames the PNG encoder would refuse and keeps the raw pixels in the result instead of
 * encoding them.
 */
#include "services/displays.h"

#include <utility>

#include "codec/png_encoder.h"

namespace kb::services {

Result<std::vector<DisplayInfo>> listDisplays(DisplaySource& source) {
    auto monitors = source.enumerate();
    if (!monitors) return std::move(monitors).takeError();

    std::vector<DisplayInfo> infos;
    infos.reserve(monitors->size());
    for (std::size_t i = 0; i < monitors->size(); ++i) {
        const MonitorArea& m = (*monitors)[i];
        // Indexes follow enumeration order and names count from one, so the third monitor gets
        // index 2 and "Display 3".
        infos.push_back(DisplayInfo{i, "Display " + std::to_string(i + 1), m.width, m.height});
    }
    return infos;
}

namespace {

// Monitors come and go; an index from an earlier listing is resolved against the layout
// of this moment.
Result<MonitorArea> chooseMonitor(DisplaySource& source, std::uint64_t displayIndex) {
    auto monitors = source.enumerate();
    if (!monitors) return std::move(monitors).takeError();
    if (monitors->empty()) return fail("No displays found");
    // An out-of-range index falls back to the first monitor: index 5 with two monitors captures
    // monitor 0, yet the answer still reports displayIndex 5.
    const std::size_t chosen = displayIndex < monitors->size() ? displayIndex : 0;
    return (*monitors)[chosen];
}

Result<CaptureResult> captureResult(Result<CapturedFrame> frame, std::uint64_t displayIndex) {
    if (!frame) return std::move(frame).takeError();
    // Whoever writes the data URL later must not be the first to learn that it cannot.
    if (Status encodable = png::checkEncodable(frame->image); !encodable)
        return std::move(encodable).takeError();

    CaptureResult result;
    result.displayIndex = displayIndex;
    result.width = frame->image.width;
    result.height = frame->image.height;
    result.frame = std::move(*frame);
    return result;
}

}  // namespace

Result<CaptureResult> captureDisplay(DisplaySource& source, std::uint64_t displayIndex) {
    auto monitor = chooseMonitor(source, displayIndex);
    if (!monitor) return std::move(monitor).takeError();
    return captureResult(source.capture(*monitor), displayIndex);
}

void captureDisplayLater(DisplaySource& source, std::uint64_t displayIndex,
                         std::function<void(Result<CaptureResult>)> done) {
    // An enumeration failure reaches done synchronously, before captureLater is ever called.
    auto monitor = chooseMonitor(source, displayIndex);
    if (!monitor) {
        done(std::move(monitor).takeError());
        return;
    }
    source.captureLater(
        *monitor, [displayIndex, done = std::move(done)](Result<CapturedFrame> frame) mutable {
            done(captureResult(std::move(frame), displayIndex));
        });
}

}  // namespace kb::services
