/*
 * Captures single displays on a Wayland desktop for the capture service. It lists monitors from
 * the Wayland output list and takes pictures over a private D-Bus connection, through KWin's
 * screenshot interface while that is usable, and otherwise through the screenshot portal.
 * captureLater matches the requested area to an output and tries KWin first. A NotOffered or
 * Refused answer turns KWin off for the rest of the run; every other failure falls to the portal
 * for that capture only. The portal path cuts the output's region from the picture and scales it
 * to the output's pixels when they differ. capture wraps captureLater in a local event loop to
 * give a blocking result.
 */
#include "shell/wayland/desktop_screenshot_source.h"

#include <QDBusConnection>
#include <QEventLoop>
#include <QImage>
#include <QUuid>
#include <optional>

#include "services/wayland/desktop_picture.h"
#include "services/wayland/output_transform.h"
#include "services/wayland/wayland_outputs.h"
#include "shell/wayland/kwin_screenshot.h"
#include "shell/wayland/portal_screenshot.h"

namespace kb::shell {

namespace {

using services::MonitorArea;
using services::wayland::OutputDescription;

constexpr std::string_view kCaptureFailed = "Could not capture the display: ";
constexpr std::string_view kListFailed = "Could not list the displays: ";
// KWin answers in a fraction of a second; past this the portal is asked instead.
constexpr std::chrono::milliseconds kKWinLimit{3000};

// Exact match of position and size; no overlap or tolerance is allowed.
bool sameArea(const MonitorArea& a, const MonitorArea& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

CapturedFrame frameOf(QImage picture) {
    // Bytes R, G, B, 255 whatever the portal's PNG held.
    picture.convertTo(QImage::Format_RGBX8888);
    // The shared image travels with the view, so the bits that view.data points into live as long
    // as the frame.
    auto held = std::make_shared<const QImage>(std::move(picture));
    ImageView view;
    view.data = held->constBits();
    view.width = std::uint32_t(held->width());
    view.height = std::uint32_t(held->height());
    // The stride comes from Qt's bytes per line, which can be larger than width times 4.
    view.stride = std::size_t(held->bytesPerLine());
    view.format = PixelFormat::Rgba8;
    return CapturedFrame{view, std::move(held)};
}

class DesktopScreenshotSource final : public QObject, public services::DisplaySource {
  public:
    explicit DesktopScreenshotSource(DesktopScreenshotOptions options);
    ~DesktopScreenshotSource() override;

    Result<std::vector<MonitorArea>> enumerate() override;
    Result<CapturedFrame> capture(const MonitorArea& monitor) override;
    // Starts the portal ahead of the first capture, where it takes the pictures.
    Status prepare() override;
    bool capturesLater() const override { return true; }
    void captureLater(const MonitorArea& monitor, services::CaptureAnswer answer) override;

  private:
    void captureThroughPortal(std::vector<OutputDescription> outputs, OutputDescription output,
                              services::CaptureAnswer answer);
    void answerFailure(const services::CaptureAnswer& answer, const std::string& why);

    DesktopScreenshotOptions options_;
    services::wayland::WaylandOutputList outputs_;
    QString busName_;
    QDBusConnection bus_;
    std::unique_ptr<PortalScreenshot> portal_;
    std::unique_ptr<KWinScreenShot> kwin_;
    // Cleared for good once KWin has said no (or has no such interface).
    bool kwinUsable_ = false;
};

}  // namespace

// kwinUsable_ starts from tryKWin, and KWinScreenShot is made only then, so kwin_ is null whenever
// kwinUsable_ starts false.
DesktopScreenshotSource::DesktopScreenshotSource(DesktopScreenshotOptions options)
    : options_(std::move(options)),
      outputs_(options_.waylandDisplay),
      // A connection of our own: on newer portals the program names itself before its
      // first request there, whatever else the process has said on the shared one.
      busName_(QStringLiteral("kestrelbay-screenshots-") +
               QUuid::createUuid().toString(QUuid::Id128)),
      bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, busName_)),
      kwinUsable_(options_.tryKWin) {
    // Both helpers share bus_ and have this object as their Qt parent.
    portal_ = std::make_unique<PortalScreenshot>(bus_, options_.portal, this);
    if (options_.tryKWin) kwin_ = std::make_unique<KWinScreenShot>(bus_, kKWinLimit, this);
}

DesktopScreenshotSource::~DesktopScreenshotSource() {
    // Requests under way go with their owners and answer nobody.
    kwin_.reset();
    portal_.reset();
    QDBusConnection::disconnectFromBus(busName_);
}

std::unique_ptr<services::DisplaySource> makeDesktopScreenshotSource(
    DesktopScreenshotOptions options) {
    return std::make_unique<DesktopScreenshotSource>(std::move(options));
}

Result<std::vector<MonitorArea>> DesktopScreenshotSource::enumerate() {
    auto outputs = outputs_.outputs();
    // A listing failure is returned with the list prefix and goes to no failure reporter.
    if (!outputs) return fail(std::string(kListFailed) + outputs.error());
    std::vector<MonitorArea> monitors;
    for (const OutputDescription& o : *outputs) monitors.push_back(monitorAreaOf(o));
    return monitors;
}

Status DesktopScreenshotSource::prepare() {
    // Where KWin hands out its pictures the portal is not needed.
    if (!options_.tryKWin) portal_->warmUp();
    return {};
}

void DesktopScreenshotSource::answerFailure(const services::CaptureAnswer& answer,
                                            const std::string& why) {
    // The failure reporter hears the bare reason, before the answer is given with the capture
    // prefix.
    if (options_.reportFailure) options_.reportFailure(why);
    answer(fail(std::string(kCaptureFailed) + why));
}

void DesktopScreenshotSource::captureLater(const MonitorArea& monitor,
                                           services::CaptureAnswer answer) {
    // Outputs are read again at each capture, so displays changed since enumerate are seen.
    auto outputs = outputs_.outputs();
    if (!outputs) {
        answerFailure(answer, outputs.error());
        return;
    }
    std::optional<OutputDescription> chosen;
    for (const OutputDescription& o : *outputs) {
        // When several outputs have the same area, the last one listed is chosen.
        if (sameArea(monitorAreaOf(o), monitor)) chosen = o;
    }
    if (!chosen) {
        // A display that has gone is answered directly and not passed to reportFailure.
        answer(fail(std::string(kCaptureFailed) + "the display is no longer there"));
        return;
    }
    if (!kwinUsable_) {
        captureThroughPortal(std::move(*outputs), std::move(*chosen), std::move(answer));
        return;
    }
    const QString name = QString::fromStdString(chosen->name);
    // The callback carries the output list and the chosen output, so a fallback to the portal
    // needs no second listing.
    kwin_->captureScreen(name, [this, outputs = std::move(*outputs), chosen = *chosen,
                                answer =
                                    std::move(answer)](KWinScreenShot::Outcome outcome) mutable {
        using Kind = KWinScreenShot::Outcome::Kind;
        if (outcome.kind == Kind::Captured) {
            answer(std::move(outcome.frame));
            return;
        }
        // Any other kind of failure falls to the portal for this capture only and leaves KWin
        // enabled.
        if (outcome.kind == Kind::NotOffered || outcome.kind == Kind::Refused) {
            // Asked once per run: the answer will not change until KWin restarts.
            kwinUsable_ = false;
            if (options_.writeNote) {
                options_.writeNote(
                    "Kestrelbay captures through the desktop portal: KWin's screenshot interface " +
                    std::string(outcome.kind == Kind::Refused
                                    ? "is not handed to this program (is "
                                      "app.kestrelbay.Kestrelbay.desktop installed, and was "
                                      "KWin started after it?)"
                                    : "is not there") +
                    ": " + outcome.message + "\n");
            }
        }
        // Reached on every outcome except Captured.
        captureThroughPortal(std::move(outputs), std::move(chosen), std::move(answer));
    });
}

void DesktopScreenshotSource::captureThroughPortal(std::vector<OutputDescription> outputs,
                                                   OutputDescription output,
                                                   services::CaptureAnswer answer) {
    portal_->take([this, outputs = std::move(outputs), output = std::move(output),
                   answer = std::move(answer)](Result<QImage> picture) {
        if (!picture) {
            answerFailure(answer, picture.error());
            return;
        }
        auto cut = services::wayland::cutOutput(outputs, output, std::uint32_t(picture->width()),
                                                std::uint32_t(picture->height()));
        if (!cut) {
            answerFailure(answer, cut.error());
            return;
        }
        // The region is copied out, so the full picture can be released after this callback.
        QImage region = picture->copy(cut->x, cut->y, cut->width, cut->height);
        // An output below the picture's scale was drawn larger than its pixels: brought
        // back to them, so that the picture has the size the display list names.
        if (!cut->exact()) {
            // Both sides come from cut, so the aspect ratio is not kept on its own.
            region = region.scaled(int(cut->physicalWidth), int(cut->physicalHeight),
                                   Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        answer(frameOf(std::move(region)));
    });
}

// Gives a blocking result by running a nested event loop until captureLater answers.
Result<CapturedFrame> DesktopScreenshotSource::capture(const MonitorArea& monitor) {
    struct Wait {
        std::optional<Result<CapturedFrame>> result;
        QEventLoop loop;
    };
    // Shared ownership keeps the loop and result alive for an answer that comes after this
    // function has returned.
    auto wait = std::make_shared<Wait>();
    captureLater(monitor, [wait](Result<CapturedFrame> frame) {
        wait->result = std::move(frame);
        wait->loop.quit();
    });
    // The answer can come before this line, for example from a failed output listing; then the
    // result is already set and the loop is not started.
    if (!wait->result) wait->loop.exec();
    // The program is ending: every loop was told to stop.
    if (!wait->result) return fail(std::string(kCaptureFailed) + "the program is ending");
    return std::move(*wait->result);
}

}  // namespace kb::shell
