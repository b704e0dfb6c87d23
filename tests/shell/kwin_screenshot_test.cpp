// Runs on a private session bus that starts nothing on demand, where the test itself is
// KWin's screenshot interface (fake_portal.h).
#include "shell/wayland/kwin_screenshot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusError>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <optional>
#include <thread>
#include <vector>

#include "fake_portal.h"

namespace kb::shell {
namespace {

using testing::FakeKWin;
using ::testing::HasSubstr;
using Kind = KWinScreenShot::Outcome::Kind;

// Every pixel different: a shifted or mis-strided copy shows.
QImage pattern(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * 7 + y * 13) % 256));
    return image;
}

QVariantMap description(const QImage& image, int stride) {
    // The format is sent as QImage's own enum value, and "screen" is always Virtual-1 whatever
    // output was asked for.
    return {{"type", "raw"},
            {"width", uint(image.width())},
            {"height", uint(image.height())},
            {"stride", uint(stride)},
            {"format", uint(image.format())},
            {"scale", 1.0},
            {"screen", "Virtual-1"}};
}

// The picture's rows with `stride` bytes each (padding filled with garbage).
std::vector<char> rows(const QImage& image, int stride) {
    // For example, 40 ARGB32 pixels take 160 bytes, so with stride 176 each row carries 16 padding
    // bytes that the reader must skip.
    std::vector<char> bytes(std::size_t(stride) * image.height(), char(0x5A));
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(bytes.data() + std::size_t(y) * stride, image.constScanLine(y),
                    std::size_t(image.bytesPerLine()));
    return bytes;
}

void writeAll(int fd, const std::vector<char>& bytes) {
    std::size_t written = 0;
    // This loops because a pipe may take only part of a write. It stops at the first error or
    // zero-byte write, which leaves the picture short.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) break;
        written += std::size_t(n);
    }
}

class KWinScreenShotTest : public ::testing::Test {
  protected:
    // kwin_ is built with the fixture, so it is already on the bus here. The client gets its own
    // named connection, apart from the fake's.
    void SetUp() override {
        ASSERT_TRUE(kwin_.ready()) << "no private session bus: run under dbus-run-session";
        client_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                QStringLiteral("kwin-client"));
        ASSERT_TRUE(client_.isConnected());
    }
    void TearDown() override {
        // screenshot_ goes before the writer thread is joined and before the client connection it
        // was given is disconnected.
        screenshot_.reset();
        if (writer_.joinable()) writer_.join();
        QDBusConnection::disconnectFromBus(QStringLiteral("kwin-client"));
    }
    // One KWinScreenShot with a 1000 ms limit serves every capture in a test. qWaitFor runs the
    // event loop for up to 5000 ms so that the D-Bus reply and pipe are handled. If nothing
    // arrives, a default Outcome is returned.
    KWinScreenShot::Outcome capture(const QString& output = QStringLiteral("Virtual-1")) {
        if (!screenshot_) {
            screenshot_ =
                std::make_unique<KWinScreenShot>(client_, std::chrono::milliseconds(1000));
        }
        std::optional<KWinScreenShot::Outcome> outcome;
        screenshot_->captureScreen(output,
                                   [&](KWinScreenShot::Outcome o) { outcome = std::move(o); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 5000));
        return outcome ? std::move(*outcome) : KWinScreenShot::Outcome{};
    }
    static QColor pixelOf(const CapturedFrame& frame, int x, int y) {
        // Reads one 4-byte pixel. Rgba8 is in R, G, B order; anything else is read as B, G, R,
        // which is ARGB32's byte order in memory on little-endian machines.
        const std::uint8_t* p = frame.image.data + std::size_t(y) * frame.image.stride + x * 4;
        if (frame.image.format == PixelFormat::Rgba8) return QColor(p[0], p[1], p[2]);
        return QColor(p[2], p[1], p[0]);
    }

    FakeKWin kwin_;
    QDBusConnection client_{QString()};
    std::unique_ptr<KWinScreenShot> screenshot_;
    std::thread writer_;
};

TEST_F(KWinScreenShotTest, TheOutputsRawPixelsArriveThroughThePipeWithoutThePointer) {
    const QImage image = pattern(40, 20);
    kwin_.onCapture = [&](FakeKWin::Capture& c) {
        // The stride is 176 rather than the 160 a 40-pixel row needs, so a reader that ignores the
        // stride drifts row by row.
        writeAll(c.fd, rows(image, 176));
        ::close(c.fd);
        kwin_.describe(c, description(image, 176));
    };
    auto outcome = capture(QStringLiteral("DP-2"));
    ASSERT_EQ(outcome.kind, Kind::Captured) << outcome.message;
    EXPECT_EQ(outcome.frame.image.width, 40u);
    EXPECT_EQ(outcome.frame.image.height, 20u);
    // The corners and one inner point are checked: a wrong stride or offset shows in the later
    // rows and at the right edge.
    for (auto [x, y] : {std::pair{0, 0}, {39, 0}, {17, 11}, {39, 19}}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        EXPECT_EQ(pixelOf(outcome.frame, x, y), image.pixelColor(x, y));
    }
    ASSERT_EQ(kwin_.outputs, std::vector<QString>{QStringLiteral("DP-2")});
    // The fake records the options, so the test can see that the pointer was left out and native
    // resolution was asked for.
    EXPECT_EQ(kwin_.options[0].value("include-cursor"), QVariant(false));
    EXPECT_EQ(kwin_.options[0].value("native-resolution"), QVariant(true));
}

TEST_F(KWinScreenShotTest, APictureLargerThanThePipeHoldsIsReadWhileKWinWrites) {
    // 600×300 at 4 bytes a pixel is 720'000 bytes, more than a default Linux pipe buffer holds, so
    // the writer blocks until the client reads.
    const QImage image = pattern(600, 300).convertToFormat(QImage::Format_RGBA8888);
    kwin_.onCapture = [&](FakeKWin::Capture& c) {
        // Described first, written afterwards from another thread, as KWin does.
        kwin_.describe(c, description(image, image.bytesPerLine()));
        // The bytes and the descriptor are captured by value because the Capture and the handler
        // end before the thread does; TearDown joins the thread.
        writer_ = std::thread([fd = c.fd, bytes = rows(image, image.bytesPerLine())] {
            writeAll(fd, bytes);
            ::close(fd);
        });
    };
    auto outcome = capture();
    ASSERT_EQ(outcome.kind, Kind::Captured) << outcome.message;
    EXPECT_EQ(outcome.frame.image.format, PixelFormat::Rgba8);
    EXPECT_EQ(pixelOf(outcome.frame, 599, 299), image.pixelColor(599, 299));
    EXPECT_EQ(pixelOf(outcome.frame, 123, 45), image.pixelColor(123, 45));
}

TEST_F(KWinScreenShotTest, RefusalsAbsenceAndShortPicturesAreToldApart) {
    kwin_.onCapture = [&](FakeKWin::Capture& c) {
        ::close(c.fd);
        kwin_.bus().send(c.call.createErrorReply(
            QStringLiteral("org.kde.KWin.ScreenShot2.Error.NoAuthorized"),
            QStringLiteral("The process is not authorized to take a screenshot")));
    };
    // An error reply from KWin counts as Refused; the descriptor was closed before the reply was
    // sent.
    EXPECT_EQ(capture().kind, Kind::Refused);

    const QImage image = pattern(40, 20);
    kwin_.onCapture = [&](FakeKWin::Capture& c) {
        auto bytes = rows(image, 160);
        // Half the rows are sent, so the pipe closes before height × stride bytes have arrived.
        bytes.resize(bytes.size() / 2);
        writeAll(c.fd, bytes);
        ::close(c.fd);
        kwin_.describe(c, description(image, 160));
    };
    auto shortPicture = capture();
    EXPECT_EQ(shortPicture.kind, Kind::Failed);
    EXPECT_THAT(shortPicture.message, HasSubstr("ended early"));

    kwin_.onCapture = [&](FakeKWin::Capture& c) {
        ::close(c.fd);
        QVariantMap impossible = description(image, 160);
        // A 12-byte stride is less than 40 pixels × 4 bytes, so no such picture can exist; the
        // pipe closes with nothing written.
        impossible["stride"] = 12u;
        kwin_.describe(c, impossible);
    };
    EXPECT_THAT(capture().message, HasSubstr("impossible picture"));

    kwin_.bus().unregisterService(QStringLiteral("org.kde.KWin"));
    // With the name unregistered, the call reaches no service, and the outcome must be NotOffered
    // rather than Failed.
    EXPECT_EQ(capture().kind, Kind::NotOffered);
}

TEST_F(KWinScreenShotTest, APictureThatNeverComesFailsWithinTheLimit) {
    int held = -1;
    kwin_.onCapture = [&](FakeKWin::Capture& c) {
        // The write end stays open, so the reader never sees end of file. The 1000 ms limit must
        // end the wait well before the 2500 ms check and capture()'s 5000 ms wait.
        held = c.fd;  // kept open and never written
        kwin_.describe(c, description(pattern(40, 20), 160));
    };
    QElapsedTimer clock;
    clock.start();
    auto outcome = capture();
    EXPECT_EQ(outcome.kind, Kind::Failed);
    EXPECT_THAT(outcome.message, HasSubstr("in time"));
    EXPECT_LT(clock.elapsed(), 2500);
    // Closed only after the outcome is known, so the pipe stays open for the whole wait.
    if (held >= 0) ::close(held);
}

}  // namespace
}  // namespace kb::shell
