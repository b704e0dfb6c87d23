// Runs inside a headless sway session (tests/support/sway_session.sh); each ctest entry
// starts one with its own outputs and picks the matching cases by filter. grim, a
// screenshot tool of its own, is the reference for every pixel.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "codec/png_encoder.h"
#include "services/displays.h"
#include "services/wayland/wlr_screencopy_display_source.h"

namespace kb::services::wayland {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace fs = std::filesystem;

// KB_SESSION_DIR is used when it is set, otherwise the system temporary folder; grim pictures,
// backgrounds and sockets are all written here.
fs::path workFolder() {
    const char* session = std::getenv("KB_SESSION_DIR");
    return session ? fs::path(session) : fs::temp_directory_path();
}

// std::system answers the shell's exit status, and every caller treats anything but 0 as failure.
int run(const std::string& command) {
    return std::system(command.c_str());
}

struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Rows are packed with no padding, so the pixel at (x, y) starts at byte (y * width + x) * 3.
    std::vector<std::uint8_t> rgb;  // 3 bytes a pixel
};

// grim's picture of one output, as binary PPM.
Picture grimPicture(const std::string& output) {
    const fs::path file = workFolder() / ("grim-" + output + ".ppm");
    // When grim fails the picture is empty, and callers treat an empty rgb as "no reference".
    if (run("grim -t ppm -o " + output + " " + file.string()) != 0) return {};
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    Picture p;
    in >> magic >> p.width >> p.height >> maxValue;
    // Exactly one whitespace byte follows the maximum value before the binary pixels start, so it
    // is skipped by hand.
    in.get();
    // Only binary PPM with 8-bit channels is accepted; anything else yields an empty picture.
    if (magic != "P6" || maxValue != 255) return {};
    p.rgb.resize(std::size_t(p.width) * p.height * 3);
    in.read(reinterpret_cast<char*>(p.rgb.data()), std::streamsize(p.rgb.size()));
    return p;
}

// Repacks a captured frame into the same packed RGB layout as grimPicture, dropping the fourth
// byte of each pixel and any stride padding, so that the two pictures compare byte for byte.
Picture pictureOf(const CapturedFrame& frame) {
    Picture p;
    p.width = frame.image.width;
    p.height = frame.image.height;
    p.rgb.reserve(std::size_t(p.width) * p.height * 3);
    for (std::uint32_t y = 0; y < p.height; ++y) {
        // The stride may be larger than width * 4, so each row is located through the stride
        // rather than through the width.
        const std::uint8_t* row = frame.image.data + y * frame.image.stride;
        for (std::uint32_t x = 0; x < p.width; ++x) {
            const std::uint8_t* px = row + std::size_t(x) * 4;
            // Every format other than Rgba8 is read as BGR-ordered, with red in byte 2.
            const bool bgr = frame.image.format != PixelFormat::Rgba8;
            p.rgb.push_back(bgr ? px[2] : px[0]);
            p.rgb.push_back(px[1]);
            p.rgb.push_back(bgr ? px[0] : px[2]);
        }
    }
    return p;
}

// Pixels that differ, and the first of them, for a readable failure.
std::string differences(const Picture& a, const Picture& b) {
    // When the sizes differ, no pixels are compared and the message names both sizes.
    if (a.width != b.width || a.height != b.height) {
        return "sizes " + std::to_string(a.width) + "x" + std::to_string(a.height) + " and " +
               std::to_string(b.width) + "x" + std::to_string(b.height);
    }
    std::size_t count = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < a.rgb.size(); i += 3) {
        if (a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2]) {
            // first is the pixel index of the first mismatch; for a width of 1920, index 3845 is
            // reported as column 5, row 2.
            if (count++ == 0) first = i / 3;
        }
    }
    // An empty string means identical, which is what the tests compare against.
    if (count == 0) return "";
    return std::to_string(count) + " pixels, the first at " + std::to_string(first % a.width) +
           "," + std::to_string(first / a.width);
}

// A background that differs from pixel to pixel and from output to output, so that an
// offset, a mirror, a turn or the wrong output shows; drawn by swaybg.
void paintBackground(const std::string& output, int seed) {
    // swaybg stretches this 640x360 pattern over the whole output (see the "stretch" mode below),
    // so it never needs an output's real size.
    constexpr std::uint32_t kW = 640, kH = 360;
    std::vector<std::uint8_t> rgba(std::size_t(kW) * kH * 4);
    for (std::uint32_t y = 0; y < kH; ++y) {
        for (std::uint32_t x = 0; x < kW; ++x) {
            std::uint8_t* p = &rgba[(std::size_t(y) * kW + x) * 4];
            // Each channel wraps modulo 256 through the uint8 cast, and the seed shifts red and
            // blue so that each call paints a different picture; for example x 1, y 0, seed 1
            // gives a red of 3 + 101 = 104.
            p[0] = std::uint8_t(x * 3 + y * 7 + seed * 101);
            // Green changes from each pixel to the next along a row, so a picture shifted by one
            // pixel or mirrored does not match.
            p[1] = std::uint8_t(x ^ (y * 5));
            // Blue changes only every 32 pixels in each direction, so a turn or a swapped half
            // shows even where red and green happen to line up.
            p[2] = std::uint8_t((x / 32) * 37 + (y / 32) * 91 + seed * 50);
            p[3] = 255;
        }
    }
    // The rows are packed, so the stride is kW * 4.
    ImageView view{rgba.data(), kW, kH, kW * 4, PixelFormat::Rgba8};
    auto png = png::encodeRgba(view);
    ASSERT_TRUE(png.ok());
    const fs::path file = workFolder() / ("background-" + output + ".png");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
    // With -q swaymsg prints nothing; a non-zero exit fails the test, and since this is a void
    // helper the ASSERT ends only the helper, not the test.
    ASSERT_EQ(run("swaymsg -q output " + output + " bg " + file.string() + " stretch"), 0);
}

// swaybg draws in its own time: wait until grim sees the picture settle.
void waitForBackground(const std::string& output) {
    Picture before;
    // The loop makes up to 100 grabs 50 ms apart, about 5 seconds in all, before giving up.
    for (int i = 0; i < 100; ++i) {
        Picture now = grimPicture(output);
        // The grab counts as patterned only when the red of pixel 0 differs from the green of
        // pixel 7; a grim failure gives an empty picture, which never counts.
        const bool patterned = !now.rgb.empty() && now.rgb[0] != now.rgb[3 * 7 + 1];
        // Two identical grabs in a row are required, so that a picture swaybg is still drawing is
        // not taken as the reference.
        if (patterned && now.rgb == before.rgb) return;
        before = std::move(now);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    FAIL() << "the background of " << output << " never settled";
}

void expectCaptureEqualsGrim(DisplaySource& source, const MonitorArea& monitor,
                             const std::string& output) {
    // The capture is taken before grim's picture, and the background has already settled, so both
    // see the same pixels.
    auto frame = source.capture(monitor);
    ASSERT_TRUE(frame.ok()) << frame.error();
    const Picture reference = grimPicture(output);
    // An empty reference means grim failed or wrote an unreadable file.
    ASSERT_FALSE(reference.rgb.empty());
    EXPECT_EQ(differences(pictureOf(*frame), reference), "") << output;
}

// Only position and size are compared.
bool sameArea(const MonitorArea& a, const MonitorArea& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Layout: HEADLESS-1 1920x1080 at 0,0 and HEADLESS-2 1920x1080 at scale 1.5 right of it
// (1280x720 logical, at 1920,0).
TEST(WlrTwoOutputs, ListsBothOutputsLeftToRightAtTheirPhysicalSize) {
    WlrScreencopyDisplaySource source;
    auto monitors = source.enumerate();
    ASSERT_TRUE(monitors.ok()) << monitors.error();
    ASSERT_EQ(monitors->size(), 2u);
    // The second output is placed at its logical x of 1920 yet listed at its full 1920x1080
    // pixels, not at the 1280x720 its scale of 1.5 gives.
    EXPECT_TRUE(sameArea((*monitors)[0], MonitorArea{0, 0, 1920, 1080}));
    EXPECT_TRUE(sameArea((*monitors)[1], MonitorArea{1920, 0, 1920, 1080}));
}

TEST(WlrTwoOutputs, EachCaptureEqualsGrimsPictureOfThatOutputAlsoAtAFractionalScale) {
    paintBackground("HEADLESS-1", 1);
    paintBackground("HEADLESS-2", 2);
    waitForBackground("HEADLESS-1");
    waitForBackground("HEADLESS-2");
    WlrScreencopyDisplaySource source;
    auto monitors = source.enumerate();
    ASSERT_TRUE(monitors.ok()) << monitors.error();
    ASSERT_EQ(monitors->size(), 2u);
    // Capturing the outputs in turn also checks that a capture picks the right output rather than
    // the first one.
    expectCaptureEqualsGrim(source, (*monitors)[0], "HEADLESS-1");
    expectCaptureEqualsGrim(source, (*monitors)[1], "HEADLESS-2");
    // The kept buffer serves the next capture as well.
    expectCaptureEqualsGrim(source, (*monitors)[1], "HEADLESS-2");
}

TEST(WlrTwoOutputs, PreparingKeepsABufferForTheLargestOutputWithoutCapturing) {
    WlrScreencopyDisplaySource source;
    EXPECT_EQ(source.preparedBufferSize(), 0u);
    // prepare only sets up memory; no capture is taken.
    ASSERT_TRUE(source.prepare().ok());
    // The buffer must hold at least 1920 * 1080 * 4 = 8294400 bytes, the size of the larger
    // output.
    EXPECT_GE(source.preparedBufferSize(), std::size_t(1920) * 1080 * 4);
}

TEST(WlrTwoOutputs, AFrameKeepsItsPixelsWhileTheNextCaptureRuns) {
    paintBackground("HEADLESS-1", 3);
    waitForBackground("HEADLESS-1");
    WlrScreencopyDisplaySource source;
    auto monitors = source.enumerate();
    ASSERT_TRUE(monitors.ok());
    auto first = source.capture((*monitors)[0]);
    ASSERT_TRUE(first.ok()) << first.error();
    // The pixels are copied out before the second capture, so a later comparison shows whether
    // that capture wrote into the first frame's memory.
    const Picture kept = pictureOf(*first);
    auto second = source.capture((*monitors)[1]);
    ASSERT_TRUE(second.ok()) << second.error();
    // The first frame is read again after the second capture and must still equal the copy.
    EXPECT_EQ(differences(pictureOf(*first), kept), "");
}

TEST(WlrTwoOutputs, AMonitorThatIsNotThereFailsWithAMessage) {
    WlrScreencopyDisplaySource source;
    // x 5000 lies past both outputs, whose layout ends at x 3840, so the area matches none of
    // them.
    auto frame = source.capture(MonitorArea{5000, 0, 800, 600});
    ASSERT_FALSE(frame.ok());
    EXPECT_EQ(frame.error(), "Could not capture the display: the display is no longer there");
}

TEST(WlrTwoOutputs, TheProbeFindsScreencopyAndTheLayerShell) {
    auto support = probeWaylandCaptureSupport();
    ASSERT_TRUE(support.ok()) << support.error();
    EXPECT_TRUE(support->screencopy);
    EXPECT_TRUE(support->xdgOutput);
    EXPECT_TRUE(support->layerShell);
}

// Layout: HEADLESS-1 1280x720 turned a quarter (transform 90) and HEADLESS-2 1280x720
// mirrored and turned three quarters (flipped-270), beside it.
TEST(WlrTurnedOutputs, ATurnedOutputIsCapturedTheWayItIsShown) {
    paintBackground("HEADLESS-1", 4);
    paintBackground("HEADLESS-2", 5);
    waitForBackground("HEADLESS-1");
    waitForBackground("HEADLESS-2");
    WlrScreencopyDisplaySource source;
    auto monitors = source.enumerate();
    ASSERT_TRUE(monitors.ok()) << monitors.error();
    ASSERT_EQ(monitors->size(), 2u);
    // Transform 90 swaps width and height, so the 1280x720 mode is listed as 720x1280.
    EXPECT_TRUE(sameArea((*monitors)[0], MonitorArea{0, 0, 720, 1280}));
    expectCaptureEqualsGrim(source, (*monitors)[0], "HEADLESS-1");
    expectCaptureEqualsGrim(source, (*monitors)[1], "HEADLESS-2");
}

// A compositor that takes the connection and never answers.
class SilentCompositor {
  public:
    SilentCompositor() {
        // The process id in the name keeps concurrent test runs from sharing one socket.
        path_ = (workFolder() / ("silent-" + std::to_string(getpid()))).string();
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // snprintf never writes past sun_path, cutting a longer path short.
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        // A socket file left by an earlier run would make bind fail, so any old one is removed
        // first.
        unlink(path_.c_str());
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(fd_, 4) != 0) {
            ADD_FAILURE() << "no socket at " << path_;
        }
    }
    ~SilentCompositor() {
        // Closing the socket and removing its file leaves no socket behind for the next run.
        close(fd_);
        unlink(path_.c_str());
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    int fd_ = -1;
};

TEST(WlrSilentCompositor, ACompositorThatNeverAnswersFailsTheCallWithinTheTimeLimit) {
    SilentCompositor silent;
    WlrScreencopyOptions options;
    options.display = silent.path();
    // The 400 ms limit shows up as "0.4 s" in the message; the 2 s bound leaves room for a slow
    // machine while still catching a call that waits indefinitely.
    options.timeLimit = std::chrono::milliseconds(400);
    WlrScreencopyDisplaySource source(options);
    const auto start = std::chrono::steady_clock::now();
    auto monitors = source.enumerate();
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(monitors.ok());
    EXPECT_THAT(monitors.error(), StartsWith("Could not list the displays: "));
    EXPECT_THAT(monitors.error(), HasSubstr("did not answer within 0.4 s"));
    EXPECT_LT(took, std::chrono::seconds(2));
}

TEST(WlrSilentCompositor, NoCompositorAtAllFailsAtOnceWithTheReason) {
    WlrScreencopyOptions options;
    // Nothing is bound at this path, so the connection fails at once rather than timing out.
    options.display = (workFolder() / "nobody-listens-here").string();
    WlrScreencopyDisplaySource source(options);
    auto monitors = source.enumerate();
    ASSERT_FALSE(monitors.ok());
    EXPECT_THAT(monitors.error(),
                StartsWith("Could not list the displays: Could not connect to the Wayland "
                           "compositor: "));
}

}  // namespace
}  // namespace kb::services::wayland
