/*
 * Captures one output through KWin's ScreenShot2 D-Bus call. captureScreen makes a pipe, sends its
 * write end with the CaptureScreen call, and hands the read end to a Capture object, which owns
 * it. A socket notifier drives reads from the pipe, even before the reply arrives. The reply's map
 * is checked by describedPicture, and once the described byte count has been read, frameOf turns
 * the bytes into a CapturedFrame. A timer, a read error, an early end of the pipe or a D-Bus error
 * ends the capture instead. Every path goes through Capture::finish, which calls `done` at most
 * once and then schedules the Capture's deletion.
 */
#include "shell/wayland/kwin_screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QImage>
#include <QSocketNotifier>
#include <QTimer>
#include <QVariantMap>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace kb::shell {

namespace {

const QString kKwinService = QStringLiteral("org.kde.KWin");
const QString kKwinPath = QStringLiteral("/org/kde/KWin/ScreenShot2");
const QString kKwinInterface = QStringLiteral("org.kde.KWin.ScreenShot2");
// Matched by name against a failed reply, because a refusal has no QDBusError type of its own.
const QString kNotAuthorized = QStringLiteral("org.kde.KWin.ScreenShot2.Error.NoAuthorized");

// Bounds each side at 32768 so that the byte counts below stay finite: before a description the
// read cap is 32768 × 32768 × 4 = 4,294,967,296 bytes. It also keeps width × bytes per pixel far
// from overflowing 32 bits.
constexpr std::uint32_t kMaxSide = 1u << 15;

using Outcome = KWinScreenShot::Outcome;

// Builds an Outcome with no frame, for every path that ends without a picture.
Outcome failed(Outcome::Kind kind, std::string message) {
    Outcome outcome;
    outcome.kind = kind;
    outcome.message = std::move(message);
    return outcome;
}

// What KWin says about the picture it writes into the pipe.
struct RawPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t stride = 0;
    QImage::Format format = QImage::Format_Invalid;
    // Widened to size_t before multiplying, so a large picture does not wrap in 32 bits; for
    // example, stride 7680 × height 2160 gives 16,588,800 bytes. Every row counts at the full
    // stride, the last one included.
    std::size_t bytes() const { return std::size_t(stride) * height; }
};

// Accepts only a "raw" picture whose format is a real, byte-aligned QImage format, whose sides are
// between 1 and kMaxSide, and whose rows are at least as wide as their pixels. On any failure it
// returns nullopt and puts the reason in `why`.
std::optional<RawPicture> describedPicture(const QVariantMap& results, std::string& why) {
    if (results.value(QStringLiteral("type")).toString() != QStringLiteral("raw")) {
        why = "KWin sent a picture of an unknown kind";
        return std::nullopt;
    }
    RawPicture p;
    p.width = results.value(QStringLiteral("width")).toUInt();
    p.height = results.value(QStringLiteral("height")).toUInt();
    p.stride = results.value(QStringLiteral("stride")).toUInt();
    const uint format = results.value(QStringLiteral("format")).toUInt();
    // Numbers past Qt's format enum become Format_Invalid instead of being cast into a value Qt
    // does not know.
    p.format = format < QImage::NImageFormats ? QImage::Format(format) : QImage::Format_Invalid;
    // A 1×1 image exists only to learn the format's depth. An invalid format probes as RGB32 so
    // that the constructor gets a usable format; that result is never used, because the check
    // below rejects the invalid format anyway.
    const QImage probe(1, 1, p.format == QImage::Format_Invalid ? QImage::Format_RGB32 : p.format);
    const std::uint32_t pixelBytes = std::uint32_t(probe.depth() / 8);
    // Formats with fewer than 8 bits per pixel, such as 1-bit mono, fail the depth test because
    // pixelBytes would be truncated. For width 1920 in RGB32 (4 bytes per pixel), the stride must
    // be at least 7680.
    if (p.format == QImage::Format_Invalid || probe.depth() % 8 != 0 || p.width == 0 ||
        p.height == 0 || p.width > kMaxSide || p.height > kMaxSide ||
        p.stride < p.width * pixelBytes) {
        why = "KWin described an impossible picture";
        return std::nullopt;
    }
    return p;
}

// The pixels as the encoder reads them: KWin's own 32-bit layouts as they are, anything
// else converted once.
CapturedFrame frameOf(std::shared_ptr<std::vector<std::uint8_t>> bytes, const RawPicture& p) {
    // The view starts with KWin's sizes and stride; only the conversion path below replaces the
    // stride.
    ImageView view;
    view.width = p.width;
    view.height = p.height;
    view.stride = p.stride;
    switch (p.format) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied:
            // On a little-endian machine, Qt's 32-bit 0xAARRGGBB word lies in memory as B, G, R,
            // A, so the bytes are used in place. On a big-endian machine the break below sends
            // these formats to the conversion instead.
            if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
                // A screen is opaque: the fourth byte is not needed.
                view.data = bytes->data();
                view.format = PixelFormat::Bgrx8;
                return CapturedFrame{view, std::move(bytes)};
            }
            break;
        case QImage::Format_RGBX8888:
        case QImage::Format_RGBA8888:
        case QImage::Format_RGBA8888_Premultiplied:
            view.data = bytes->data();
            view.format = PixelFormat::Rgba8;
            // Byte 3 of each 4-byte pixel is set to 255 in place, row by row at KWin's stride. The
            // colour bytes are left exactly as KWin wrote them.
            for (std::uint32_t y = 0; y < p.height; ++y) {
                std::uint8_t* row = bytes->data() + std::size_t(y) * p.stride;
                for (std::uint32_t x = 0; x < p.width; ++x) row[std::size_t(x) * 4 + 3] = 255;
            }
            return CapturedFrame{view, std::move(bytes)};
        default:
            break;
    }
    // The wrapping image borrows the bytes without copying them. The converted image is new
    // memory, and it travels with the frame as its owner, so view.data stays valid after KWin's
    // bytes are released.
    const QImage wrapped(bytes->data(), int(p.width), int(p.height), qsizetype(p.stride), p.format);
    auto converted = std::make_shared<QImage>(wrapped.convertToFormat(QImage::Format_RGBX8888));
    view.data = converted->constBits();
    // The stride comes from the converted image, not from KWin, because the two layouts can
    // differ.
    view.stride = std::size_t(converted->bytesPerLine());
    view.format = PixelFormat::Rgba8;
    return CapturedFrame{view, std::move(converted)};
}

// One capture: the call, the pipe it writes into, and the time limit.
class Capture final : public QObject {
  public:
    // The Capture is parented to the KWinScreenShot, so destroying that object deletes any pending
    // captures; their `done` is then never called. The notifier fires whenever the pipe has bytes
    // or has reached its end, and the single-shot timer ends the capture as Failed.
    Capture(int readEnd, KWinScreenShot::Done done, QObject* parent)
        : QObject(parent), fd_(readEnd), done_(std::move(done)) {
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { readAvailable(); });
        limit_.setSingleShot(true);
        limit_.setTimerType(Qt::PreciseTimer);
        connect(&limit_, &QTimer::timeout, this, [this] {
            finish(failed(Outcome::Kind::Failed, "KWin did not deliver the picture in time"));
        });
    }
    ~Capture() override {
        // Closing the read end here covers every way the capture ends, including deletion through
        // its parent.
        if (fd_ >= 0) ::close(fd_);
    }

    void startLimit(std::chrono::milliseconds limit) { limit_.start(limit); }

    // Called with the reply's map. The pipe is read at once, so that a picture already fully read,
    // or a pipe already at its end, completes now instead of waiting for the notifier.
    void described(const QVariantMap& results) {
        std::string why;
        picture_ = describedPicture(results, why);
        if (!picture_) {
            finish(failed(Outcome::Kind::Failed, why));
            return;
        }
        readAvailable();
    }

    // The timer, the notifier, a read and the reply can each reach this point, and the check on
    // done_ makes only the first of them count. done_ is set to null explicitly because a
    // moved-from std::function is left in an unspecified state. deleteLater keeps this object
    // alive while `done` runs and while the calling lambda returns.
    void finish(Outcome outcome) {
        if (!done_) return;
        limit_.stop();
        notifier_->setEnabled(false);
        auto done = std::move(done_);
        done_ = nullptr;
        deleteLater();
        done(std::move(outcome));
    }

  private:
    void readAvailable() {
        // Before KWin has described the picture the pipe is read all the same (it may
        // write first), within the largest picture it could describe.
        const std::size_t cap = picture_ ? picture_->bytes() : std::size_t(kMaxSide) * kMaxSide * 4;
        while (!eof_ && bytes_->size() < cap) {
            const std::size_t old = bytes_->size();
            // Reads at most 1 MiB per round. A 16,588,800-byte picture takes 15 full rounds plus a
            // last round of 860,160 bytes. The vector grows before each read and shrinks back to
            // what actually arrived.
            const std::size_t want = std::min<std::size_t>(cap - old, std::size_t(1) << 20);
            bytes_->resize(old + want);
            const ssize_t got = ::read(fd_, bytes_->data() + old, want);
            bytes_->resize(old + std::size_t(std::max<ssize_t>(got, 0)));
            // A full chunk loops again, until the cap is reached, the pipe ends or it has nothing
            // more for now.
            if (got > 0) continue;
            if (got == 0) {
                eof_ = true;
            } else if (errno != EAGAIN && errno != EINTR) {
                finish(
                    failed(Outcome::Kind::Failed,
                           std::string("could not read KWin's picture: ") + std::strerror(errno)));
                return;
            }
            break;
        }
        // Bytes read before the description wait here until described() supplies the size.
        if (!picture_) return;
        // The test is ≥ rather than == because bytes read before the description may exceed the
        // described size. frameOf's view covers only stride × height, so any extra bytes are
        // ignored.
        if (bytes_->size() >= picture_->bytes()) {
            Outcome outcome;
            outcome.kind = Outcome::Kind::Captured;
            outcome.frame = frameOf(std::move(bytes_), *picture_);
            finish(std::move(outcome));
        } else if (eof_) {
            finish(failed(Outcome::Kind::Failed, "KWin's picture ended early"));
        }
    }

    // fd_ is the owned read end of the pipe. bytes_ is held through a shared_ptr so that the frame
    // can take the buffer without copying it.
    int fd_;
    KWinScreenShot::Done done_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer limit_;
    std::optional<RawPicture> picture_;
    std::shared_ptr<std::vector<std::uint8_t>> bytes_ =
        std::make_shared<std::vector<std::uint8_t>>();
    bool eof_ = false;
};

}  // namespace

KWinScreenShot::KWinScreenShot(QDBusConnection bus, std::chrono::milliseconds limit,
                               QObject* parent)
    : QObject(parent), bus_(std::move(bus)), limit_(limit) {}

void KWinScreenShot::captureScreen(const QString& output, Done done) {
    // Both ends start at -1, so the cleanup after a failure closes only the ends that were
    // actually opened.
    int ends[2] = {-1, -1};
    // Only our end is non-blocking: KWin's writer may expect a blocking pipe.
    if (::pipe2(ends, O_CLOEXEC) != 0 || ::fcntl(ends[0], F_SETFL, O_NONBLOCK) != 0) {
        const std::string why = std::strerror(errno);
        for (int end : ends) {
            if (end >= 0) ::close(end);
        }
        // The failure is reported through a zero-delay timer, so `done` runs from the event loop
        // and never inside captureScreen itself.
        QTimer::singleShot(0, this, [done = std::move(done), why] {
            done(failed(Outcome::Kind::Failed, "no pipe for KWin's picture: " + why));
        });
        return;
    }
    auto* capture = new Capture(ends[0], std::move(done), this);
    QDBusMessage call = QDBusMessage::createMethodCall(kKwinService, kKwinPath, kKwinInterface,
                                                       QStringLiteral("CaptureScreen"));
    QVariantMap options;
    // The picture is asked for without the pointer and in the output's physical pixels.
    options.insert(QStringLiteral("include-cursor"), false);
    options.insert(QStringLiteral("native-resolution"), true);
    {
        // The message holds its own copy of the write end; ours goes at once, so that
        // only KWin's copies keep the pipe open.
        const QDBusUnixFileDescriptor writeEnd(ends[1]);
        ::close(ends[1]);
        // The arguments are the output's name, the options map, and the write end of the pipe.
        call << output << options << QVariant::fromValue(writeEnd);
    }
    // The capture's timer and the D-Bus call's timeout share the same limit. Whichever of them
    // fires first decides the outcome.
    capture->startLimit(limit_);
    // The watcher is a child of the capture, so a reply that comes after the capture has ended is
    // dropped together with it.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, int(limit_.count())), capture);
    // Using the capture as the connection's context means this lambda never runs once the capture
    // has been destroyed.
    connect(watcher, &QDBusPendingCallWatcher::finished, capture,
            [capture, output](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                QDBusPendingReply<QVariantMap> reply = *finished;
                if (!reply.isError()) {
                    capture->described(reply.value());
                    return;
                }
                const QDBusError error = reply.error();
                // These four errors mean there is no KWin, or a KWin without ScreenShot2. They are
                // reported as NotOffered, apart from other failures, so the caller can turn to
                // another way of capturing.
                switch (error.type()) {
                    case QDBusError::ServiceUnknown:
                    case QDBusError::UnknownInterface:
                    case QDBusError::UnknownMethod:
                    case QDBusError::UnknownObject:
                        capture->finish(failed(Outcome::Kind::NotOffered,
                                               "KWin offers no screenshot interface (" +
                                                   error.message().toStdString() + ")"));
                        return;
                    default:
                        break;
                }
                if (error.name() == kNotAuthorized) {
                    capture->finish(failed(Outcome::Kind::Refused, error.message().toStdString()));
                    return;
                }
                // Every other error, a timed-out call included, becomes Failed and names the
                // output.
                capture->finish(failed(Outcome::Kind::Failed, "KWin could not capture the output " +
                                                                  output.toStdString() + ": " +
                                                                  error.message().toStdString()));
            });
}

}  // namespace kb::shell
