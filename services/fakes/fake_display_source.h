#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "services/displays.h"

namespace kb::services {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool operator==(const Rgb&) const = default;
};

// A monitor of the fake, with the colour of every pixel given by a function.
struct FakeMonitor {
    MonitorArea area;
    std::function<Rgb(std::uint32_t x, std::uint32_t y)> pixel;

    static FakeMonitor solid(MonitorArea area, Rgb colour);
    // Every pixel different from its neighbours, so a shifted or mirrored copy shows.
    static FakeMonitor pattern(MonitorArea area, std::uint8_t seed = 0);

    // The pixels as 8-bit RGBA rows (alpha 255), for comparing with a decoded image.
    std::vector<std::uint8_t> rgba() const;
};

// A display source that serves made-up monitors and records how it was used.
class FakeDisplaySource final : public DisplaySource {
  public:
    FakeDisplaySource() = default;
    explicit FakeDisplaySource(std::vector<FakeMonitor> monitors);

    Result<std::vector<MonitorArea>> enumerate() override;
    Result<CapturedFrame> capture(const MonitorArea& monitor) override;

    bool capturesLater() const override { return answersLater_; }
    void captureLater(const MonitorArea& monitor, CaptureAnswer answer) override;

    std::vector<FakeMonitor>& monitors() { return monitors_; }

    // Captures wait, like the desktop portal's, until answerPending() is called.
    void setAnswersLater(bool later) { answersLater_ = later; }
    std::size_t pendingCaptures() const { return pending_.size(); }
    // Answers the oldest waiting capture with what capture() gives.
    void answerPending();

    // Failures handed back as they are, until cleared with std::nullopt.
    void failEnumeration(std::optional<std::string> message) {
        enumerateError_ = std::move(message);
    }
    void failCapture(std::optional<std::string> message) { captureError_ = std::move(message); }
    // The monitor at `index` goes away right after the next enumeration has answered.
    void dropAfterNextEnumeration(std::size_t index) { dropIndex_ = index; }
    // The answer to capturing a monitor that is not (or no longer) there.
    void setVanishedMessage(std::string message) { vanishedMessage_ = std::move(message); }
    const std::string& vanishedMessage() const { return vanishedMessage_; }

    // Layout of the frames handed out; extra bytes at the end of each row are filled
    // with garbage so that a reader ignoring the stride shows.
    void setFrameFormat(PixelFormat format) { format_ = format; }
    void setRowPadding(std::size_t bytes) { rowPadding_ = bytes; }

    int enumerateCount() const { return enumerateCount_; }
    // Index (in the list at that moment) of every monitor captured successfully.
    const std::vector<std::size_t>& capturedIndices() const { return capturedIndices_; }
    int captureCount() const { return captureCount_; }
    // Frames handed out whose pixels are still held by someone.
    std::size_t liveFrames() const;

  private:
    std::vector<FakeMonitor> monitors_;
    std::optional<std::string> enumerateError_;
    std::optional<std::string> captureError_;
    std::optional<std::size_t> dropIndex_;
    std::string vanishedMessage_ =
        "Could not capture the display: the display is no longer connected";
    PixelFormat format_ = PixelFormat::Bgrx8;
    std::size_t rowPadding_ = 0;
    int enumerateCount_ = 0;
    int captureCount_ = 0;
    std::vector<std::size_t> capturedIndices_;
    std::vector<std::weak_ptr<const void>> frames_;
    bool answersLater_ = false;
    std::vector<std::pair<MonitorArea, CaptureAnswer>> pending_;
};

}  // namespace kb::services
