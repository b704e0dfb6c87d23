/*
 * Test display source whose monitors are pixel functions rendered on each capture. enumerate and
 * capture count their calls and can be made to fail. capture looks the requested area up among the
 * current monitors, so a monitor dropped after enumeration answers with the vanished message.
 * Frame pixels live in shared buffers tracked by weak references for liveFrames. captureLater
 * answers at once or queues until answerPending.
 */
#include "services/fakes/fake_display_source.h"

#include <algorithm>
#include <utility>

namespace kb::services {

namespace {

bool sameArea(const MonitorArea& a, const MonitorArea& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

}  // namespace

FakeMonitor FakeMonitor::solid(MonitorArea area, Rgb colour) {
    return FakeMonitor{area, [colour](std::uint32_t, std::uint32_t) { return colour; }};
}

FakeMonitor FakeMonitor::pattern(MonitorArea area, std::uint8_t seed) {
    return FakeMonitor{area, [seed](std::uint32_t x, std::uint32_t y) {
                           // The uint8 casts wrap; with seed 0 at (1, 2) this gives r 7, g 26, b
                           // (1^2)*5 = 15.
                           return Rgb{static_cast<std::uint8_t>(x * 7 + seed),
                                      static_cast<std::uint8_t>(y * 13 + seed * 3),
                                      static_cast<std::uint8_t>((x ^ y) * 5 + seed * 11)};
                       }};
}

std::vector<std::uint8_t> FakeMonitor::rgba() const {
    std::vector<std::uint8_t> out;
    // Widened to size_t before multiplying so that large areas do not overflow 32 bits.
    out.reserve(std::size_t{area.width} * area.height * 4);
    for (std::uint32_t y = 0; y < area.height; ++y) {
        for (std::uint32_t x = 0; x < area.width; ++x) {
            const Rgb c = pixel(x, y);
            out.insert(out.end(), {c.r, c.g, c.b, 255});
        }
    }
    return out;
}

FakeDisplaySource::FakeDisplaySource(std::vector<FakeMonitor> monitors)
    : monitors_(std::move(monitors)) {}

Result<std::vector<MonitorArea>> FakeDisplaySource::enumerate() {
    ++enumerateCount_;
    if (enumerateError_) return fail(*enumerateError_);
    std::vector<MonitorArea> areas;
    for (const FakeMonitor& m : monitors_) areas.push_back(m.area);
    // The listing is built before the drop, so the caller sees the old layout and a later capture
    // of the dropped monitor finds nothing.
    if (dropIndex_) {
        // An out-of-range index has no effect but is still cleared below.
        if (*dropIndex_ < monitors_.size()) {
            monitors_.erase(monitors_.begin() + static_cast<std::ptrdiff_t>(*dropIndex_));
        }
        dropIndex_.reset();
    }
    return areas;
}

void FakeDisplaySource::captureLater(const MonitorArea& monitor, CaptureAnswer answer) {
    if (!answersLater_) {
        answer(capture(monitor));
        return;
    }
    pending_.emplace_back(monitor, std::move(answer));
}

void FakeDisplaySource::answerPending() {
    if (pending_.empty()) return;
    // Taken off the queue before answering, so pendingCaptures no longer counts it while the
    // answer runs.
    auto [monitor, answer] = std::move(pending_.front());
    pending_.erase(pending_.begin());
    answer(capture(monitor));
}

Result<CapturedFrame> FakeDisplaySource::capture(const MonitorArea& monitor) {
    ++captureCount_;
    if (captureError_) return fail(*captureError_);
    // Areas match only when all four fields are equal, so a monitor that moved or resized counts
    // as gone.
    const auto found = std::find_if(monitors_.begin(), monitors_.end(), [&](const FakeMonitor& m) {
        return sameArea(m.area, monitor);
    });
    if (found == monitors_.end()) return fail(vanishedMessage_);

    const std::uint32_t width = monitor.width;
    const std::uint32_t height = monitor.height;
    // Row padding and the 0xA5 prefill make skipped bytes recognisable; width 3 with 4 bytes of
    // padding gives a stride of 16.
    const std::size_t stride = std::size_t{width} * 4 + rowPadding_;
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(stride * height, 0xA5);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* row = pixels->data() + y * stride;
        for (std::uint32_t x = 0; x < width; ++x) {
            const Rgb c = found->pixel(x, y);
            std::uint8_t* p = row + std::size_t{x} * 4;
            switch (format_) {
                case PixelFormat::Rgba8:
                    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
                    break;
                // The fourth byte of BGRX is undefined; make it visibly so.
                case PixelFormat::Bgrx8:
                    p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = 0x3C;
                    break;
                case PixelFormat::Bgra8:
                    p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = 255;
                    break;
            }
        }
    }
    capturedIndices_.push_back(static_cast<std::size_t>(found - monitors_.begin()));

    CapturedFrame frame;
    frame.image = ImageView{pixels->data(), width, height, stride, format_};
    frame.storage = pixels;
    // Only a weak reference is kept, so the fake never keeps frame pixels alive by itself.
    frames_.push_back(frame.storage);
    return frame;
}

std::size_t FakeDisplaySource::liveFrames() const {
    return static_cast<std::size_t>(
        std::count_if(frames_.begin(), frames_.end(), [](const auto& f) { return !f.expired(); }));
}

}  // namespace kb::services
