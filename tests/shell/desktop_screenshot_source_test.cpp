// Runs in a headless sway (tests/support/sway_session.sh) for its outputs, on a session
// bus that starts nothing, where the test is KWin and the desktop portal (fake_portal.h):
// which of the two a capture asks, and how the portal's desktop picture is cut.
// Outputs: HEADLESS-1 800x600 at 0,0 and HEADLESS-2 800x600 at scale 2 (400x300 logical)
// at 800,0; the portal's picture of that layout at scale 2 is 2400x1200.
#include "shell/wayland/desktop_screenshot_source.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <optional>
#include <thread>

#include "fake_portal.h"

namespace kb::shell {
namespace {

using testing::FakeKWin;
using testing::FakePortal;
using ::testing::HasSubstr;
using ::testing::SizeIs;

// Two distinct colours, so a pixel read from a cut frame shows which output it came from.
const QColor kLeft(200, 30, 30);
const QColor kRight(30, 30, 200);

class DesktopScreenshotSourceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(portal_.ready() && kwin_.ready())
            << "no private session bus: run under tests/support/sway_session.sh";
        ASSERT_TRUE(folder_.isValid());
        // The portal reports version 2 of its screenshot interface.
        portal_.versions[QStringLiteral("org.freedesktop.portal.Screenshot")] = 2;
        portal_.screenshotPermissions = std::map<QString, QStringList>{{QString(), {"yes"}}};
        // The layout at scale 2: the left output's 800x600 logical pixels as 1600x1200,
        // the right one's 400x300 as 800x600 beside it.
        portal_.handlers[QStringLiteral("Screenshot")] = [this](const FakePortal::Request& r) {
            // Paints the whole desktop as the portal would return it at scale 2. The left output
            // covers 1600x1200, the right one covers x 1600–2400, y 0–600, and the area below the
            // right output stays black.
            QImage picture(2400, 1200, QImage::Format_RGB32);
            picture.fill(Qt::black);
            QPainter painter(&picture);
            painter.fillRect(0, 0, 1600, 1200, kLeft);
            painter.fillRect(1600, 0, 800, 600, kRight);
            // An 8x8 white marker at x=1600, y=0, which should land at pixel (0,0) of the right
            // output's frame.
            painter.fillRect(1600, 0, 8, 8, Qt::white);  // the right output's top-left corner
            painter.end();
            const QString file = folder_.filePath(QStringLiteral("desktop.png"));
            picture.save(file);
            // The answer is posted to the event loop, not sent from inside the handler, so it
            // comes after the request call has returned.
            QTimer::singleShot(0, &portal_, [this, r, file] {
                portal_.respond(r, 0, {{"uri", QUrl::fromLocalFile(file).toString()}});
            });
        };
    }

    // tryKWin chooses whether the source asks KWin before the portal. Failures and notes are
    // collected for the tests to inspect.
    std::unique_ptr<services::DisplaySource> source(bool tryKWin) {
        DesktopScreenshotOptions options;
        options.tryKWin = tryKWin;
        options.portal.appId = QStringLiteral("app.kestrelbay.Kestrelbay");
        // The portal gets 2 s to answer a request.
        options.portal.answerLimit = std::chrono::milliseconds(2000);
        options.reportFailure = [this](const std::string& m) { failures_.push_back(m); };
        options.writeNote = [this](const std::string& line) { notes_.push_back(line); };
        return makeDesktopScreenshotSource(options);
    }
    // Captures one display and waits for the callback. An index past the end fails at once, and a
    // callback that never runs gives "no answer".
    Result<CapturedFrame> capture(services::DisplaySource& displays, std::size_t index) {
        auto monitors = displays.enumerate();
        if (!monitors) return std::move(monitors).takeError();
        if (index >= monitors->size()) return fail("no such display");
        std::optional<Result<CapturedFrame>> result;
        displays.captureLater((*monitors)[index],
                              [&](Result<CapturedFrame> frame) { result = std::move(frame); });
        // Up to 10 s, while events are served so the fake portal and fake KWin can reply.
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
        return result ? std::move(*result) : Result<CapturedFrame>(fail("no answer"));
    }
    // Reads pixel (x, y) as 4 bytes at row y × stride plus x × 4. With stride 3200, pixel (10,10)
    // starts at byte 32,040.
    static QColor pixelOf(const CapturedFrame& frame, int x, int y) {
        const std::uint8_t* p = frame.image.data + std::size_t(y) * frame.image.stride + x * 4;
        // For Rgba8 the bytes are red, green, blue. Every other format is read as blue, green,
        // red.
        if (frame.image.format == PixelFormat::Rgba8) return QColor(p[0], p[1], p[2]);
        return QColor(p[2], p[1], p[0]);
    }

    FakePortal portal_;
    FakeKWin kwin_;
    QTemporaryDir folder_;
    std::vector<std::string> failures_;
    std::vector<std::string> notes_;
    // KWin's writer thread, joined in TearDown so it never outlives the test.
    std::thread writer_;

    void TearDown() override {
        if (writer_.joinable()) writer_.join();
    }
};

// Displays are reported at physical size: the right output is 400x300 logical at scale 2, so
// 800x600, placed at x=800.
TEST_F(DesktopScreenshotSourceTest, TheDisplaysAreTheOutputsAtTheirPhysicalSize) {
    auto displays = source(false);
    auto monitors = displays->enumerate();
    ASSERT_TRUE(monitors.ok()) << monitors.error();
    ASSERT_THAT(*monitors, SizeIs(2));
    // Its x stays 800, the logical position from the layout.
    EXPECT_EQ((*monitors)[1].x, 800);
    EXPECT_EQ((*monitors)[1].width, 800u);
    EXPECT_EQ((*monitors)[1].height, 600u);
    EXPECT_TRUE(displays->capturesLater());
}

TEST_F(DesktopScreenshotSourceTest, EachOutputIsCutFromThePortalsPictureAtItsPhysicalSize) {
    auto displays = source(false);
    auto right = capture(*displays, 1);
    ASSERT_TRUE(right.ok()) << right.error();
    EXPECT_EQ(right->image.width, 800u);
    EXPECT_EQ(right->image.height, 600u);
    // The marker at its (0,0) shows the cut starts exactly at x=1600 of the picture.
    EXPECT_EQ(pixelOf(*right, 0, 0), QColor(Qt::white)) << "its own top-left corner";
    EXPECT_EQ(pixelOf(*right, 400, 300), kRight);

    auto left = capture(*displays, 0);
    ASSERT_TRUE(left.ok()) << left.error();
    // The left output is 1600x1200 in the picture and comes back 800 wide, its own physical size.
    // Its far corner is still the left colour.
    EXPECT_EQ(left->image.width, 800u) << "drawn at scale 2 by the portal, brought back to 800";
    EXPECT_EQ(pixelOf(*left, 799, 599), kLeft);
    // With tryKWin false, no output is asked of KWin.
    EXPECT_TRUE(kwin_.outputs.empty()) << "KWin is not asked outside KDE";
    EXPECT_TRUE(failures_.empty());
}

TEST_F(DesktopScreenshotSourceTest, KWinsPictureIsTakenWhenKWinHandsItOut) {
    // An 800x600 picture in a colour the portal never draws, so a matching pixel proves where the
    // frame came from.
    QImage own(800, 600, QImage::Format_ARGB32);
    own.fill(QColor(20, 160, 90));
    kwin_.onCapture = [&](FakeKWin::Capture& c) {
        // Written from another thread, as KWin does: more than a pipe holds.
        writer_ = std::thread([fd = c.fd, &own] {
            // Writes all 1,920,000 bytes (800 × 600 × 4), retrying after short writes and stopping
            // on an error, then closes the pipe to mark the end.
            const auto* bytes = reinterpret_cast<const char*>(own.constBits());
            std::size_t written = 0;
            const auto size = std::size_t(own.sizeInBytes());
            while (written < size) {
                const ssize_t n = ::write(fd, bytes + written, size - written);
                if (n <= 0) break;
                written += std::size_t(n);
            }
            ::close(fd);
        });
        // Describes the raw frame: stride 3200 is 800 pixels × 4 bytes, and the format is passed
        // as Qt's numeric image format.
        kwin_.describe(c, {{"type", "raw"},
                           {"width", 800u},
                           {"height", 600u},
                           {"stride", 3200u},
                           {"format", uint(own.format())}});
    };
    auto displays = source(true);
    auto right = capture(*displays, 1);
    ASSERT_TRUE(right.ok()) << right.error();
    EXPECT_EQ(pixelOf(*right, 10, 10), QColor(20, 160, 90));
    // KWin is asked for the right output by its name.
    EXPECT_EQ(kwin_.outputs, std::vector<QString>{QStringLiteral("HEADLESS-2")});
    // Since KWin delivered, the portal gets no request.
    EXPECT_TRUE(portal_.requests.empty());
}

TEST_F(DesktopScreenshotSourceTest, AKWinThatRefusesIsAskedOnceAndThePortalTakesOver) {
    // KWin refuses: it closes the pipe and answers with an authorization error.
    kwin_.onCapture = [&](FakeKWin::Capture& c) {
        ::close(c.fd);
        kwin_.bus().send(c.call.createErrorReply(
            QStringLiteral("org.kde.KWin.ScreenShot2.Error.NoAuthorized"),
            QStringLiteral("The process is not authorized to take a screenshot")));
    };
    auto displays = source(true);
    auto first = capture(*displays, 1);
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_EQ(pixelOf(*first, 400, 300), kRight);
    // The refusal leaves one note, pointing to the installed desktop entry for the app id.
    ASSERT_THAT(notes_, SizeIs(1));
    EXPECT_THAT(notes_[0], HasSubstr("app.kestrelbay.Kestrelbay.desktop installed"));
    auto second = capture(*displays, 0);
    ASSERT_TRUE(second.ok()) << second.error();
    // After one refusal KWin is not asked again. Both captures go to the portal.
    EXPECT_THAT(kwin_.outputs, SizeIs(1)) << "not asked again";
    EXPECT_THAT(portal_.requests, SizeIs(2));
}

TEST_F(DesktopScreenshotSourceTest, AFailedCaptureIsReportedWithWhatToDo) {
    // With neither a handler nor a version, the portal offers no screenshot interface.
    portal_.handlers.erase(QStringLiteral("Screenshot"));
    portal_.versions.erase(QStringLiteral("org.freedesktop.portal.Screenshot"));
    auto displays = source(false);
    auto failed = capture(*displays, 0);
    ASSERT_FALSE(failed.ok());
    // The error returned to the caller says what failed and why.
    EXPECT_THAT(
        failed.error(),
        HasSubstr("Could not capture the display: the desktop portal offers no screenshots"));
    // The failure is also reported once through reportFailure, with advice on what to install.
    ASSERT_THAT(failures_, SizeIs(1));
    EXPECT_THAT(failures_[0], HasSubstr("install the desktop's own portal"));
}

}  // namespace
}  // namespace kb::shell
