// Runs against the X server named by DISPLAY; the ctest entries start one each
// (run_with_xvfb.sh, run_with_xorg_dummy.sh) and pick the matching cases by filter.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codec/data_url.h"
#include "png_reader.h"
#include "services/displays.h"
#include "services/linux/xcb_display_source.h"
#include "services/linux/xcb_pointer_locator.h"
#include "services/pointer_display.h"

// posix_spawnp below passes environ on, so the spawned Xvfb inherits the test's environment.
extern char** environ;

namespace kb::services {
namespace {

using ::testing::StartsWith;

struct FreeDeleter {
    // libxcb hands out replies and errors allocated with malloc, so they are released with
    // std::free.
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

struct Rgb {
    std::uint8_t r, g, b;
};

// What the test paints at root position (x, y). Neighbouring pixels differ, and so do
// the two halves of a wide screen, so an offset, a mirrored row or the wrong monitor shows.
Rgb paintedAt(std::int32_t x, std::int32_t y, int seed = 0) {
    // The channels wrap modulo 256; (0, 0) gives 0,0,0 and (1, 0) gives 3,1,0. Blue gains 0x80
    // from x 1920 onwards, so the right monitor of the two-monitor layout differs from the left
    // one even where the lower bits would repeat.
    return Rgb{static_cast<std::uint8_t>(x * 3 + y * 7 + seed * 101),
               static_cast<std::uint8_t>(x ^ (y * 5)),
               static_cast<std::uint8_t>((x / 64) * 37 + (y / 64) * 91 + (x >= 1920 ? 0x80 : 0))};
}

bool sameArea(const MonitorArea& a, const MonitorArea& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

std::string describe(const MonitorArea& a) {
    // Areas are written as width x height + x + y, for example 333x211+101+37.
    return std::to_string(a.width) + "x" + std::to_string(a.height) + "+" + std::to_string(a.x) +
           "+" + std::to_string(a.y);
}

// The test's own connection, for painting and for asking the server independently.
class TestDisplay {
  public:
    // The server named by DISPLAY, or by `name`.
    explicit TestDisplay(const char* name = nullptr) {
        int screenNumber = 0;
        // xcb_connect reads the display name (or DISPLAY when name is null) and sets screenNumber
        // to the screen it names.
        conn_ = xcb_connect(name, &screenNumber);
        // On a failed connection screen_ stays null, so ok() answers false.
        if (xcb_connection_has_error(conn_)) return;
        auto screens = xcb_setup_roots_iterator(xcb_get_setup(conn_));
        // The roots iterator starts at screen 0 and is advanced to the screen the display name
        // chose.
        for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&screens);
        screen_ = screens.data;
        // RandR answers by the version a client announced.
        std::free(
            xcb_randr_query_version_reply(conn_, xcb_randr_query_version(conn_, 1, 5), nullptr));
    }
    ~TestDisplay() { xcb_disconnect(conn_); }
    TestDisplay(const TestDisplay&) = delete;
    TestDisplay& operator=(const TestDisplay&) = delete;

    bool ok() const { return screen_ != nullptr; }
    xcb_connection_t* conn() const { return conn_; }
    const xcb_screen_t& screen() const { return *screen_; }

    // The area is the root window's geometry at 0,0; when the reply fails it is an empty
    // MonitorArea.
    MonitorArea rootArea() const {
        Reply<xcb_get_geometry_reply_t> g(
            xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, screen_->root), nullptr));
        return g ? MonitorArea{0, 0, g->width, g->height} : MonitorArea{};
    }

    // Asks RandR for the active monitors (the third argument, 1), in the server's own order, as a
    // reference independent of XcbDisplaySource; when there is no reply, for example without
    // RandR, the list is empty.
    std::vector<MonitorArea> serverMonitors() const {
        std::vector<MonitorArea> out;
        Reply<xcb_randr_get_monitors_reply_t> reply(xcb_randr_get_monitors_reply(
            conn_, xcb_randr_get_monitors(conn_, screen_->root, 1), nullptr));
        if (!reply) return out;
        for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
             xcb_randr_monitor_info_next(&it)) {
            out.push_back(MonitorArea{it.data->x, it.data->y, it.data->width, it.data->height});
        }
        return out;
    }

    xcb_atom_t atom(const char* name) const {
        // Passing 0 for only_if_exists creates the atom when the server does not know the name
        // yet.
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            conn_, xcb_intern_atom(conn_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr));
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    // Sent by hand: libxcb's own xcb_randr_set_monitor shuts the connection down with a
    // request-length error.
    bool setMonitor(const xcb_randr_monitor_info_t& info) const {
        // These fields mirror the header of the RandR SetMonitor request; xcb_send_request fills
        // in the major opcode and the length, so both start at 0.
        struct {
            std::uint8_t major = 0;
            std::uint8_t minor = XCB_RANDR_SET_MONITOR;
            std::uint16_t length = 0;
            xcb_window_t window = 0;
        } header;
        header.window = screen_->root;
        xcb_randr_monitor_info_t copy = info;
        // With nOutput at 0 the request carries no output list, so its size is exactly the header
        // plus the fixed monitor info.
        copy.nOutput = 0;
        // Only parts[2] and parts[3] carry data; xcb_send_request may use the two entries just
        // before the vector it is given, so parts[0] and parts[1] are left for it.
        iovec parts[4];
        parts[2] = {&header, sizeof header};
        parts[3] = {&copy, sizeof copy};
        // Two iovecs, the RandR extension, the SetMonitor opcode, and isvoid 1 because the request
        // has no reply.
        xcb_protocol_request_t request = {2, &xcb_randr_id, XCB_RANDR_SET_MONITOR, 1};
        const xcb_void_cookie_t cookie{
            xcb_send_request(conn_, XCB_REQUEST_CHECKED, parts + 2, &request)};
        // xcb_request_check waits until the server has handled the request and answers its error,
        // or null when there was none.
        Reply<xcb_generic_error_t> error(xcb_request_check(conn_, cookie));
        return !error && !xcb_connection_has_error(conn_);
    }

    void sync() const {
        // GetInputFocus is a cheap round trip: once its reply arrives, the server has processed
        // every earlier request on this connection.
        std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
    }

  private:
    xcb_connection_t* conn_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
};

// An override-redirect window over `area` showing paintedAt() for its root positions;
// it is on screen once the constructor returns.
class PaintedWindow {
  public:
    // Paints into an off-screen pixmap, then makes that pixmap the background of a new window.
    // Override-redirect keeps a window manager from moving or decorating the window.
    PaintedWindow(const TestDisplay& display, const MonitorArea& area, int seed = 0)
        : display_(display) {
        xcb_connection_t* c = display.conn();
        const xcb_screen_t& screen = display.screen();
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        xcb_create_pixmap(c, screen.root_depth, pixmap, screen.root,
                          static_cast<std::uint16_t>(area.width),
                          static_cast<std::uint16_t>(area.height));
        const xcb_gcontext_t gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, pixmap, 0, nullptr);

        // Four bytes per pixel is assumed, which matches a 24- or 32-bit root depth in Z-pixmap
        // format.
        const std::size_t rowBytes = std::size_t{area.width} * 4;
        // The maximum request length is given in 4-byte units, so it is multiplied by 4 to get
        // bytes.
        const std::size_t maxRequest = std::size_t{xcb_get_maximum_request_length(c)} * 4;
        // As many rows per PutImage as fit after 64 bytes kept for the request header, kept
        // between 1 and 128; with a 65535-unit limit and a width of 1920 this is (262140 - 64) /
        // 7680 = 34 rows.
        const std::uint32_t rowsPerRequest = static_cast<std::uint32_t>(
            std::clamp<std::size_t>((maxRequest - 64) / rowBytes, 1, 128));
        std::vector<std::uint8_t> band(rowBytes * rowsPerRequest);
        for (std::uint32_t top = 0; top < area.height; top += rowsPerRequest) {
            // The last band may be shorter; 1080 rows at 34 a band give 31 full bands and a final
            // band of 26.
            const std::uint32_t rows = std::min(rowsPerRequest, area.height - top);
            for (std::uint32_t y = 0; y < rows; ++y) {
                for (std::uint32_t x = 0; x < area.width; ++x) {
                    const Rgb c = paintedAt(area.x + static_cast<std::int32_t>(x),
                                            area.y + static_cast<std::int32_t>(top + y), seed);
                    std::uint8_t* p = band.data() + y * rowBytes + x * 4;
                    // Each pixel is stored as blue, green, red, then a 0 byte, the BGRX order that
                    // the captures are later compared in.
                    p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = 0;
                }
            }
            // dst_y is top, so each band lands on its own rows of the pixmap.
            xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc,
                          static_cast<std::uint16_t>(area.width), static_cast<std::uint16_t>(rows),
                          0, static_cast<std::int16_t>(top), 0, screen.root_depth,
                          static_cast<std::uint32_t>(rows * rowBytes), band.data());
        }

        window_ = xcb_generate_id(c);
        // The values follow the order of the mask bits: the background pixmap first, then
        // override-redirect set to 1.
        const std::uint32_t values[] = {pixmap, 1};
        xcb_create_window(
            c, XCB_COPY_FROM_PARENT, window_, screen.root, static_cast<std::int16_t>(area.x),
            static_cast<std::int16_t>(area.y), static_cast<std::uint16_t>(area.width),
            static_cast<std::uint16_t>(area.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
            XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c, window_);
        xcb_free_gc(c, gc);
        // A window keeps its background after the pixmap set as that background is freed, so the
        // GC and the pixmap can go at once.
        xcb_free_pixmap(c, pixmap);
        display.sync();
    }
    ~PaintedWindow() {
        // The window is destroyed and the connection synced, so that a later capture sees whatever
        // lies beneath.
        xcb_destroy_window(display_.conn(), window_);
        display_.sync();
    }
    PaintedWindow(const PaintedWindow&) = delete;
    PaintedWindow& operator=(const PaintedWindow&) = delete;

  private:
    // The window is destroyed through this connection, so the TestDisplay must outlive the
    // PaintedWindow.
    const TestDisplay& display_;
    xcb_window_t window_ = 0;
};

// Compares BGRX pixels (or RGBA ones when `rgba`) with what was painted over `area`.
::testing::AssertionResult showsPainting(const std::uint8_t* data, std::uint32_t width,
                                         std::uint32_t height, std::size_t stride, bool rgba,
                                         const MonitorArea& area, int seed) {
    // When the sizes differ, no pixels are compared.
    if (width != area.width || height != area.height) {
        return ::testing::AssertionFailure()
               << "image is " << width << "x" << height << ", the area " << describe(area);
    }
    std::size_t wrong = 0;
    std::string first;
    for (std::uint32_t y = 0; y < height; ++y) {
        // Rows are stepped by stride, which may exceed width * 4.
        const std::uint8_t* row = data + y * stride;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* p = row + std::size_t{x} * 4;
            const Rgb want = paintedAt(area.x + static_cast<std::int32_t>(x),
                                       area.y + static_cast<std::int32_t>(y), seed);
            const Rgb got = rgba ? Rgb{p[0], p[1], p[2]} : Rgb{p[2], p[1], p[0]};
            // In RGBA (the decoded PNG) the alpha byte must be 255; in BGRX the fourth byte is
            // ignored.
            const bool alphaOk = !rgba || p[3] == 255;
            if (got.r != want.r || got.g != want.g || got.b != want.b || !alphaOk) {
                // Every mismatch is counted, but only the first is described, to keep the failure
                // message short.
                if (wrong++ == 0) {
                    first = "first at (" + std::to_string(x) + ", " + std::to_string(y) +
                            "): got " + std::to_string(got.r) + "," + std::to_string(got.g) + "," +
                            std::to_string(got.b) + " want " + std::to_string(want.r) + "," +
                            std::to_string(want.g) + "," + std::to_string(want.b);
                }
            }
        }
    }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels differ; " << first;
}

::testing::AssertionResult frameShowsPainting(const CapturedFrame& frame, const MonitorArea& area,
                                              int seed = 0) {
    // Only BGRX frames whose stride covers a whole row of 4-byte pixels are compared; any other
    // frame fails before a single pixel is read.
    if (frame.image.format != PixelFormat::Bgrx8) {
        return ::testing::AssertionFailure() << "the frame is not BGRX";
    }
    if (frame.image.stride < std::size_t{frame.image.width} * 4) {
        return ::testing::AssertionFailure() << "stride " << frame.image.stride << " is too short";
    }
    return showsPainting(frame.image.data, frame.image.width, frame.image.height,
                         frame.image.stride, false, area, seed);
}

::testing::AssertionResult dataUrlShowsPainting(const std::string& dataUrl,
                                                const MonitorArea& area) {
    // The data URL is decoded to PNG bytes, then to packed RGBA rows with a stride of width * 4,
    // and compared against seed 0, the only painting used with PNGs.
    auto bytes = data_url::decode(dataUrl);
    if (!bytes) return ::testing::AssertionFailure() << "data URL: " << bytes.error();
    auto png = test::decodePng(*bytes);
    if (!png) return ::testing::AssertionFailure() << "libpng cannot read the PNG";
    return showsPainting(png->rgba.data(), png->width, png->height, std::size_t{png->width} * 4,
                         true, area, 0);
}

class XServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* name = std::getenv("DISPLAY");
        // GTEST_SKIP in SetUp skips the test body, so every XServerTest case is skipped without an
        // X server.
        if (!name || !*name) GTEST_SKIP() << "DISPLAY is not set; these cases need an X server";
        display_ = std::make_unique<TestDisplay>();
        ASSERT_TRUE(display_->ok()) << "cannot open " << name;
    }
    std::unique_ptr<TestDisplay> display_;
};

// ---- one screen (Xvfb) ----

using XcbSingleScreen = XServerTest;

TEST_F(XcbSingleScreen, EnumeratesOneMonitorCoveringTheRootWindow) {
    XcbDisplaySource source;
    auto monitors = source.enumerate();
    ASSERT_TRUE(monitors.ok()) << monitors.error();
    ASSERT_EQ(monitors->size(), 1u);
    // With one screen the single monitor must match the root window, whether it came from RandR or
    // from the root geometry.
    EXPECT_TRUE(sameArea((*monitors)[0], display_->rootArea()))
        << describe((*monitors)[0]) << " vs root " << describe(display_->rootArea());
}

TEST_F(XcbSingleScreen, CapturesExactlyThePaintedPixelsThroughSharedMemory) {
    const MonitorArea root = display_->rootArea();
    PaintedWindow painting(*display_, root);
    XcbDisplaySource source;
    auto frame = source.capture(root);
    ASSERT_TRUE(frame.ok()) << frame.error();
    // Shared memory is the default path, and the test expects it to be used whenever the server
    // offers it.
    EXPECT_TRUE(source.lastCaptureUsedSharedMemory());
    EXPECT_TRUE(frameShowsPainting(*frame, root));
}

TEST_F(XcbSingleScreen, CapturesTheSamePixelsWithPlainGetImage) {
    const MonitorArea root = display_->rootArea();
    PaintedWindow painting(*display_, root);
    // allowSharedMemory false forces the plain GetImage path; the next line checks that it was
    // taken.
    XcbDisplaySource source({.display = {}, .allowSharedMemory = false});
    auto frame = source.capture(root);
    ASSERT_TRUE(frame.ok()) << frame.error();
    EXPECT_FALSE(source.lastCaptureUsedSharedMemory());
    EXPECT_TRUE(frameShowsPainting(*frame, root));
}

TEST_F(XcbSingleScreen, CapturesAnAreaAwayFromTheOriginAtItsOwnSize) {
    const MonitorArea root = display_->rootArea();
    PaintedWindow painting(*display_, root);
    // The odd offset and size catch a frame that ignores the origin or assumes a stride of exactly
    // width * 4.
    const MonitorArea part{101, 37, 333, 211};
    for (const bool shm : {true, false}) {
        SCOPED_TRACE(shm ? "shared memory" : "GetImage");
        XcbDisplaySource source({.display = {}, .allowSharedMemory = shm});
        auto frame = source.capture(part);
        ASSERT_TRUE(frame.ok()) << frame.error();
        EXPECT_TRUE(frameShowsPainting(*frame, part));
    }
}

TEST_F(XcbSingleScreen, SeesWhatIsOnScreenAtTheMomentOfEachCapture) {
    const MonitorArea root = display_->rootArea();
    // One source serves every capture, so the test also shows that nothing from an earlier capture
    // is handed out again.
    XcbDisplaySource source;
    {
        PaintedWindow painting(*display_, root);
        auto frame = source.capture(root);
        ASSERT_TRUE(frame.ok()) << frame.error();
        EXPECT_TRUE(frameShowsPainting(*frame, root));
    }
    // The painting is gone; the plain root background is whatever the server draws.
    auto after = source.capture(root);
    ASSERT_TRUE(after.ok()) << after.error();
    // The painting has been destroyed, so this frame must not match it.
    EXPECT_FALSE(frameShowsPainting(*after, root));
    PaintedWindow again(*display_, root);
    auto third = source.capture(root);
    ASSERT_TRUE(third.ok()) << third.error();
    EXPECT_TRUE(frameShowsPainting(*third, root));
}

TEST_F(XcbSingleScreen, LeavesAHeldFrameAloneWhileTakingTheNextOne) {
    const MonitorArea root = display_->rootArea();
    XcbDisplaySource source;
    // A frame taken and released first, so that its memory is there to be used again.
    ASSERT_TRUE(source.capture(root).ok());
    std::optional<PaintedWindow> painting;
    painting.emplace(*display_, root, 1);
    auto first = source.capture(root);
    ASSERT_TRUE(first.ok()) << first.error();
    // The first frame is still held while the painting changes and the second capture runs.
    painting.reset();
    painting.emplace(*display_, root, 2);
    auto second = source.capture(root);
    ASSERT_TRUE(second.ok()) << second.error();
    // Both held frames are checked only after both captures, so the second capture must not have
    // written into the first frame's memory.
    EXPECT_TRUE(frameShowsPainting(*first, root, 1));
    EXPECT_TRUE(frameShowsPainting(*second, root, 2));

    // With both frames released, the next captures still see the screen of their moment.
    first = fail("released");
    second = fail("released");
    for (const int seed : {3, 4}) {
        painting.reset();
        painting.emplace(*display_, root, seed);
        auto frame = source.capture(root);
        ASSERT_TRUE(frame.ok()) << frame.error();
        EXPECT_TRUE(frameShowsPainting(*frame, root, seed)) << seed;
    }
    // A smaller area after a larger one.
    const MonitorArea part{7, 300, 640, 200};
    auto small = source.capture(part);
    ASSERT_TRUE(small.ok()) << small.error();
    // The painting with seed 4 from the loop is still on screen.
    EXPECT_TRUE(frameShowsPainting(*small, part, 4));
}

TEST_F(XcbSingleScreen, PreparesTheFirstCapturesSegmentWithoutTouchingAHeldFrame) {
    const MonitorArea root = display_->rootArea();
    // The size is width * 4 * height; a 1024x768 root would give 3145728 bytes.
    const std::size_t rootBytes = std::size_t{root.width} * 4 * root.height;
    XcbDisplaySource source;
    // Before prepare no segment exists.
    EXPECT_EQ(source.preparedSegmentSize(), 0u);
    ASSERT_TRUE(source.prepare().ok());
    EXPECT_EQ(source.preparedSegmentSize(), rootBytes);

    std::optional<PaintedWindow> painting;
    painting.emplace(*display_, root, 1);
    auto first = source.capture(root);
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_TRUE(source.lastCaptureUsedSharedMemory());
    // The capture hands the prepared segment to the frame, so the source keeps none.
    EXPECT_EQ(source.preparedSegmentSize(), 0u);  // lent to the frame

    // Prepared again while the frame is held: the next capture goes elsewhere.
    ASSERT_TRUE(source.prepare().ok());
    EXPECT_EQ(source.preparedSegmentSize(), rootBytes);
    painting.reset();
    painting.emplace(*display_, root, 2);
    auto second = source.capture(root);
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_TRUE(source.lastCaptureUsedSharedMemory());
    EXPECT_TRUE(frameShowsPainting(*first, root, 1));
    EXPECT_TRUE(frameShowsPainting(*second, root, 2));
}

TEST_F(XcbSingleScreen, KeepsAFramesPixelsAfterTheSourceIsGone) {
    const MonitorArea root = display_->rootArea();
    PaintedWindow painting(*display_, root);
    std::optional<CapturedFrame> kept;
    {
        XcbDisplaySource source;
        auto frame = source.capture(root);
        ASSERT_TRUE(frame.ok()) << frame.error();
        // The frame is moved out of the Result and kept after the source is destroyed.
        kept = std::move(*frame);
    }
    EXPECT_TRUE(frameShowsPainting(*kept, root));
}

TEST_F(XcbSingleScreen, FailsClearlyForAnAreaReachingPastTheScreen) {
    const MonitorArea root = display_->rootArea();
    // The area starts 10 pixels before the right edge and is 100 wide, so it reaches 90 pixels
    // past the screen.
    const MonitorArea outside{static_cast<std::int32_t>(root.width) - 10, 0, 100, 100};
    for (const bool shm : {true, false}) {
        SCOPED_TRACE(shm ? "shared memory" : "GetImage");
        XcbDisplaySource source({.display = {}, .allowSharedMemory = shm});
        auto frame = source.capture(outside);
        ASSERT_FALSE(frame.ok());
        EXPECT_THAT(frame.error(), StartsWith("Could not capture the display: "));
        // The connection stays usable.
        auto monitors = source.enumerate();
        EXPECT_TRUE(monitors.ok()) << monitors.error();
    }
}

TEST_F(XcbSingleScreen, SeesAMonitorAddedAfterTheFirstEnumeration) {
    XcbDisplaySource source;
    auto before = source.enumerate();
    ASSERT_TRUE(before.ok()) << before.error();

    // The monitor is named by an atom, which RandR needs in order to delete it again.
    const xcb_atom_t name = display_->atom("KB_TEST_EXTRA");
    xcb_randr_monitor_info_t extra{};
    extra.name = name;
    extra.x = 100;
    extra.y = 50;
    extra.width = 640;
    extra.height = 480;
    extra.width_in_millimeters = 170;
    extra.height_in_millimeters = 127;
    // Adds a client-defined monitor of 640x480 at 100,50 beside the automatic one.
    ASSERT_TRUE(display_->setMonitor(extra));
    auto after = source.enumerate();
    // The server's list is read and the extra monitor deleted before any assertion, so a failing
    // ASSERT cannot leave the monitor on the server for later tests.
    const std::vector<MonitorArea> server = display_->serverMonitors();
    xcb_randr_delete_monitor(display_->conn(), display_->screen().root, name);
    display_->sync();

    ASSERT_TRUE(after.ok()) << after.error();
    std::string listed;
    for (const MonitorArea& m : *after) listed += describe(m) + " ";
    EXPECT_TRUE(std::any_of(after->begin(), after->end(), [](const MonitorArea& m) {
        return sameArea(m, MonitorArea{100, 50, 640, 480});
    })) << listed;
    // Exactly the server's list in the server's order (Xorg puts monitors set by
    // clients before the automatic ones, the primary included).
    ASSERT_EQ(after->size(), server.size()) << listed;
    for (std::size_t i = 0; i < server.size(); ++i) {
        EXPECT_TRUE(sameArea((*after)[i], server[i])) << i << ": " << listed;
    }
    auto gone = source.enumerate();
    ASSERT_TRUE(gone.ok()) << gone.error();
    // After the deletion the count is back to the first enumeration's count, so the source does
    // not keep a stale list.
    EXPECT_EQ(gone->size(), before->size());
}

TEST_F(XcbSingleScreen, CaptureDisplayAnswersAPngOfTheWholeScreen) {
    const MonitorArea root = display_->rootArea();
    PaintedWindow painting(*display_, root);
    auto source = makePlatformDisplaySource();
    // Displays are named from 1, so the only monitor is "Display 1".
    auto infos = listDisplays(*source);
    ASSERT_TRUE(infos.ok()) << infos.error();
    ASSERT_EQ(infos->size(), 1u);
    EXPECT_EQ((*infos)[0].name, "Display 1");
    EXPECT_EQ((*infos)[0].width, root.width);
    EXPECT_EQ((*infos)[0].height, root.height);

    // Index 3 lies past the single monitor, yet the call succeeds, captures the whole screen and
    // answers 3 as displayIndex.
    auto result = captureDisplay(*source, 3);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->displayIndex, 3u);
    EXPECT_EQ(result->width, root.width);
    EXPECT_EQ(result->height, root.height);
    ASSERT_TRUE(result->frame.has_value());
    EXPECT_TRUE(frameShowsPainting(*result->frame, root));
    // writeDataUrl encodes the held frame into dataUrl, which is then decoded and compared pixel
    // by pixel.
    ASSERT_TRUE(writeDataUrl(*result).ok());
    EXPECT_TRUE(dataUrlShowsPainting(result->dataUrl, root));
}

// ---- connecting ----

class ScopedEnv {
  public:
    // The old value is copied before it is changed, and a null value unsets the variable. The
    // destructor puts back the old value or unsets the variable; name_ keeps only the pointer, so
    // the name must outlive the object, as the string literals passed here do.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(XcbConnection, SaysSoWhenDisplayIsNotSet) {
    ScopedEnv noDisplay("DISPLAY", nullptr);
    auto source = makePlatformDisplaySource();
    auto monitors = source->enumerate();
    ASSERT_FALSE(monitors.ok());
    EXPECT_EQ(monitors.error(), "Could not connect to the X server: DISPLAY is not set");
    auto frame = source->capture(MonitorArea{0, 0, 10, 10});
    ASSERT_FALSE(frame.ok());
    EXPECT_EQ(frame.error(), "Could not connect to the X server: DISPLAY is not set");
}

TEST(XcbConnection, SaysSoWhenNoServerAnswers) {
    int number = 4711;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) ++number;
    XcbDisplaySource source({.display = ":" + std::to_string(number)});
    auto monitors = source.enumerate();
    ASSERT_FALSE(monitors.ok());
    EXPECT_THAT(monitors.error(), StartsWith("Could not connect to the X server: "));
}

// A private Xvfb the test can stop and start again.
class OwnXvfb {
  public:
    // Starts on `display` (or on a free number when negative); false when it does not come up.
    bool start(int display, const std::string& geometry,
               const std::vector<std::string>& extra = {}) {
        // Xvfb started with -displayfd writes the display number it uses, followed by a newline,
        // to that descriptor; here the descriptor is the pipe's write end, mapped to 3 in the
        // child.
        int fds[2];
        if (pipe(fds) != 0) return false;
        std::vector<std::string> args = {"Xvfb"};
        // A negative display leaves out the display argument, so Xvfb picks a free number and
        // reports it through -displayfd.
        if (display >= 0) args.push_back(":" + std::to_string(display));
        for (const char* a : {"-displayfd", "3", "-screen", "0"}) args.emplace_back(a);
        args.push_back(geometry);
        args.emplace_back("-nolisten");
        args.emplace_back("tcp");
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child gets the pipe's write end as descriptor 3, the one that -displayfd 3 names.
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        // Xvfb's stdout and stderr go to /dev/null to keep the test output readable.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent closes its copy of the write end, so read sees end of file if Xvfb exits
        // without writing.
        close(fds[1]);
        if (rc != 0) {
            pid_ = -1;
            close(fds[0]);
            return false;
        }
        std::string text;
        char buffer[32];
        ssize_t n;
        // Reading stops at the first newline or at end of file, whichever comes first.
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
            if (text.find('\n') != std::string::npos) break;
        }
        close(fds[0]);
        // Nothing was read, so the server never reported a number.
        if (text.empty()) return false;
        // atoi stops at the newline, leaving just the number.
        number_ = std::atoi(text.c_str());
        return true;
    }
    void stop() {
        // SIGTERM followed by waitpid ends the server and reaps it, so its display number is free
        // when start is called again with it.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    ~OwnXvfb() { stop(); }
    int number() const { return number_; }

  private:
    pid_t pid_ = -1;
    int number_ = -1;
};

TEST(XcbConnection, ConnectsAgainAfterTheServerWasRestarted) {
    OwnXvfb server;
    if (!server.start(-1, "320x240x24")) GTEST_SKIP() << "cannot start an Xvfb of our own";
    XcbDisplaySource source({.display = ":" + std::to_string(server.number())});
    auto first = source.enumerate();
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_EQ(first->size(), 1u);
    EXPECT_EQ((*first)[0].width, 320u);

    server.stop();
    // The restart reuses the same display number with a new size, so the source must notice the
    // lost connection and connect again.
    ASSERT_TRUE(server.start(server.number(), "640x480x24"));
    auto second = source.enumerate();
    ASSERT_TRUE(second.ok()) << second.error();
    ASSERT_EQ(second->size(), 1u);
    EXPECT_EQ((*second)[0].width, 640u);
    EXPECT_EQ((*second)[0].height, 480u);
    auto frame = source.capture((*second)[0]);
    EXPECT_TRUE(frame.ok()) << frame.error();
}

TEST(XcbConnection, TakesTheRootScreenAsTheOneMonitorWithoutRandr) {
    OwnXvfb server;
    // "-extension RANDR" starts Xvfb without RandR, so the source has to fall back to the root
    // window's size.
    if (!server.start(-1, "400x300x24", {"-extension", "RANDR"})) {
        GTEST_SKIP() << "cannot start an Xvfb of our own";
    }
    XcbDisplaySource source({.display = ":" + std::to_string(server.number())});
    auto monitors = source.enumerate();
    ASSERT_TRUE(monitors.ok()) << monitors.error();
    ASSERT_EQ(monitors->size(), 1u);
    EXPECT_TRUE(sameArea((*monitors)[0], MonitorArea{0, 0, 400, 300})) << describe((*monitors)[0]);
}

TEST(XcbConnection, RefusesAScreenWithoutTrueColour) {
    OwnXvfb server;
    // Depth 8 is a colour-map (PseudoColor) screen.
    if (!server.start(-1, "320x240x8")) GTEST_SKIP() << "cannot start an Xvfb of our own";
    XcbDisplaySource source({.display = ":" + std::to_string(server.number())});
    auto monitors = source.enumerate();
    ASSERT_TRUE(monitors.ok()) << monitors.error();
    auto frame = source.capture((*monitors)[0]);
    ASSERT_FALSE(frame.ok());
    EXPECT_THAT(frame.error(), StartsWith("Could not capture the display: "));
    // The message must name the unsupported depth.
    EXPECT_THAT(frame.error(), ::testing::HasSubstr("depth 8"));
}

// ---- screens of other depths (an Xvfb of their own each) ----

const xcb_visualtype_t* rootVisual(const xcb_screen_t& screen) {
    // Searches every allowed depth for the visual whose id is the root visual; null when there is
    // none.
    for (auto depths = xcb_screen_allowed_depths_iterator(&screen); depths.rem;
         xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
             xcb_visualtype_next(&visuals)) {
            if (visuals.data->visual_id == screen.root_visual) return visuals.data;
        }
    }
    return nullptr;
}

// A channel value of the screen's own precision, put where the mask says.
std::uint32_t place(std::uint32_t value, std::uint32_t mask) {
    // The shift is the position of the mask's lowest set bit; red 31 with mask 0xF800 shifts by 11
    // and gives 0xF800.
    unsigned shift = 0;
    while (!((mask >> shift) & 1u)) ++shift;
    return (value << shift) & mask;
}

// A window over the whole screen showing raw pixel values, written in the server's own
// format (bits per pixel, row padding, byte order); on screen once the constructor returns.
class RawPainting {
  public:
    template <class PixelAt>
    RawPainting(const TestDisplay& display, PixelAt pixelAt) : display_(display) {
        xcb_connection_t* c = display.conn();
        const xcb_screen_t& screen = display.screen();
        const xcb_setup_t* setup = xcb_get_setup(c);
        // Bits per pixel and scanline padding come from the pixmap format of the root depth; pad
        // starts at 32.
        unsigned bpp = 0, pad = 32;
        for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
            if (f.data->depth == screen.root_depth) {
                bpp = f.data->bits_per_pixel;
                pad = f.data->scanline_pad;
            }
        }
        // The server's byte order decides which byte of a multi-byte pixel goes first in memory.
        const bool msbFirst = setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST;
        const MonitorArea area = display.rootArea();
        // The width in bits is rounded up to the scanline pad, then turned into bytes; 333 pixels
        // at 16 bits with a pad of 32 give 5328 bits, rounded to 5344, that is 668 bytes, of which
        // 2 are padding.
        const std::size_t stride = (std::size_t{area.width} * bpp + pad - 1) / pad * pad / 8;
        const unsigned bytes = bpp / 8;

        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        xcb_create_pixmap(c, screen.root_depth, pixmap, screen.root,
                          static_cast<std::uint16_t>(area.width),
                          static_cast<std::uint16_t>(area.height));
        const xcb_gcontext_t gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, pixmap, 0, nullptr);
        // The buffer is created once, so its padding bytes stay 0 for every row.
        std::vector<std::uint8_t> row(stride);
        for (std::uint32_t y = 0; y < area.height; ++y) {
            for (std::uint32_t x = 0; x < area.width; ++x) {
                const std::uint32_t value = pixelAt(x, y);
                for (unsigned i = 0; i < bytes; ++i) {
                    // MSB-first writes the most significant byte of the pixel value first.
                    const unsigned shift = 8 * (msbFirst ? bytes - 1 - i : i);
                    row[std::size_t{x} * bytes + i] = static_cast<std::uint8_t>(value >> shift);
                }
            }
            // One PutImage per row keeps each request small whatever the depth and width.
            xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc,
                          static_cast<std::uint16_t>(area.width), 1, 0,
                          static_cast<std::int16_t>(y), 0, screen.root_depth,
                          static_cast<std::uint32_t>(stride), row.data());
        }
        window_ = xcb_generate_id(c);
        // The values follow the mask bit order: background pixmap, then override-redirect.
        const std::uint32_t values[] = {pixmap, 1};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, screen.root, 0, 0,
                          static_cast<std::uint16_t>(area.width),
                          static_cast<std::uint16_t>(area.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT,
                          values);
        xcb_map_window(c, window_);
        xcb_free_gc(c, gc);
        // The window keeps its background after the pixmap is freed.
        xcb_free_pixmap(c, pixmap);
        display.sync();
    }
    ~RawPainting() {
        // The window is destroyed and the connection synced, so later captures see the screen
        // without it.
        xcb_destroy_window(display_.conn(), window_);
        display_.sync();
    }
    RawPainting(const RawPainting&) = delete;
    RawPainting& operator=(const RawPainting&) = delete;

  private:
    const TestDisplay& display_;
    xcb_window_t window_ = 0;
};

// A colour in the screen's own channel values, and the 8-bit colour it must become.
struct KnownPixel {
    std::uint32_t r, g, b;
    Rgb expected;
};

struct DepthCase {
    int depth;
    std::vector<KnownPixel> known;
};
// PrintTo lets gtest name a failing case by its depth instead of dumping the struct's bytes.
void PrintTo(const DepthCase& c, std::ostream* out) {
    *out << "depth " << c.depth;
}

// Which known pixel sits at (x, y): neighbours differ along rows and down columns.
std::size_t knownIndexAt(std::int64_t x, std::int64_t y, std::size_t count) {
    // Horizontal neighbours differ by 1 in the index and vertical ones by 3, so with 7 or 8 known
    // pixels no neighbour repeats; x 2, y 1 with 8 pixels gives index 5.
    return static_cast<std::size_t>(x + 3 * y) % count;
}

::testing::AssertionResult showsKnownPixels(const ImageView& image, const MonitorArea& area,
                                            const std::vector<KnownPixel>& known) {
    if (image.width != area.width || image.height != area.height) {
        return ::testing::AssertionFailure() << "image is " << image.width << "x" << image.height
                                             << ", the area " << describe(area);
    }
    std::size_t wrong = 0;
    std::string first;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            // Rows are stepped by the image's stride, which covers both padded frames and packed
            // PNG rows.
            const std::uint8_t* p = image.data + y * image.stride + std::size_t{x} * 4;
            const bool rgba = image.format == PixelFormat::Rgba8;
            const Rgb got = rgba ? Rgb{p[0], p[1], p[2]} : Rgb{p[2], p[1], p[0]};
            // The index uses the root position, so an area away from the origin is compared
            // against the colours painted there.
            const Rgb want = known[knownIndexAt(area.x + std::int64_t{x}, area.y + std::int64_t{y},
                                                known.size())]
                                 .expected;
            // In RGBA the alpha must be 255; in BGRX the fourth byte is ignored.
            if (got.r != want.r || got.g != want.g || got.b != want.b || (rgba && p[3] != 255)) {
                if (wrong++ == 0) {
                    first = "first at (" + std::to_string(x) + ", " + std::to_string(y) +
                            "): got " + std::to_string(got.r) + "," + std::to_string(got.g) + "," +
                            std::to_string(got.b) + " want " + std::to_string(want.r) + "," +
                            std::to_string(want.g) + "," + std::to_string(want.b);
                }
            }
        }
    }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels differ; " << first;
}

class XcbScreenDepth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(XcbScreenDepth, CapturesKnownPixelsAsEightBitsPerChannel) {
    OwnXvfb server;
    // An odd width, so that rows of 16-bit pixels carry padding.
    if (!server.start(-1, "333x77x" + std::to_string(GetParam().depth))) {
        GTEST_SKIP() << "cannot start an Xvfb of our own";
    }
    const std::string name = ":" + std::to_string(server.number());
    TestDisplay display(name.c_str());
    ASSERT_TRUE(display.ok());
    // Xvfb must really have started at the requested depth, or the known values would not fit the
    // masks.
    ASSERT_EQ(display.screen().root_depth, GetParam().depth);
    const xcb_visualtype_t* visual = rootVisual(display.screen());
    ASSERT_NE(visual, nullptr);
    const std::vector<KnownPixel>& known = GetParam().known;
    RawPainting painting(display, [&](std::uint32_t x, std::uint32_t y) {
        // Each pixel gets the raw channel values of its known colour, each placed at its mask's
        // position.
        const KnownPixel& k = known[knownIndexAt(x, y, known.size())];
        return place(k.r, visual->red_mask) | place(k.g, visual->green_mask) |
               place(k.b, visual->blue_mask);
    });

    const MonitorArea root = display.rootArea();
    // The part starts at an odd position and has an odd width, so a frame that ignores padded
    // source rows would be found.
    const MonitorArea part{7, 3, 101, 50};
    for (const bool shm : {true, false}) {
        SCOPED_TRACE(shm ? "shared memory" : "GetImage");
        // Both capture paths must turn the same raw pixels into the same 8-bit colours, for the
        // whole screen and for the part.
        XcbDisplaySource source({.display = name, .allowSharedMemory = shm});
        for (const MonitorArea& area : {root, part}) {
            SCOPED_TRACE(describe(area));
            auto frame = source.capture(area);
            ASSERT_TRUE(frame.ok()) << frame.error();
            EXPECT_TRUE(showsKnownPixels(frame->image, area, known));
        }
    }

    XcbDisplaySource source({.display = name});
    // The PNG path is checked too, so that its encoding keeps the converted colours.
    auto result = captureDisplay(source, 0);
    ASSERT_TRUE(result.ok()) << result.error();
    ASSERT_TRUE(writeDataUrl(*result).ok());
    auto bytes = data_url::decode(result->dataUrl);
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    auto png = test::decodePng(*bytes);
    ASSERT_TRUE(png.has_value());
    EXPECT_TRUE(showsKnownPixels(ImageView{png->rgba.data(), png->width, png->height,
                                           std::size_t{png->width} * 4, PixelFormat::Rgba8},
                                 root, known));
}

// The expected 8-bit values are each channel scaled by 255 over its maximum, rounded to the
// nearest: 16 of 31 gives 131.6, so 132; 32 of 63 gives 129.5, so 130; 512 of 1023 gives 127.6, so
// 128; 3 of 1023 gives 0.75, so 1; 2 of 1023 gives 0.5, so 0.
INSTANTIATE_TEST_SUITE_P(Depths, XcbScreenDepth,
                         ::testing::Values(
                             // RGB565: 5, 6 and 5 bits.
                             DepthCase{16,
                                       {{0, 0, 0, {0, 0, 0}},
                                        {31, 63, 31, {255, 255, 255}},
                                        {31, 0, 0, {255, 0, 0}},
                                        {0, 63, 0, {0, 255, 0}},
                                        {0, 0, 31, {0, 0, 255}},
                                        {16, 32, 16, {132, 130, 132}},
                                        {1, 1, 1, {8, 4, 8}},
                                        {3, 3, 3, {25, 12, 25}}}},
                             // 10 bits a channel.
                             DepthCase{30,
                                       {{0, 0, 0, {0, 0, 0}},
                                        {1023, 1023, 1023, {255, 255, 255}},
                                        {1023, 0, 0, {255, 0, 0}},
                                        {0, 1023, 0, {0, 255, 0}},
                                        {0, 0, 1023, {0, 0, 255}},
                                        {512, 2, 3, {128, 0, 1}},
                                        {300, 1020, 1, {75, 254, 0}}}}),
                         [](const auto& info) {
                             // Test names read Depth16 and Depth30.
                             return "Depth" + std::to_string(info.param.depth);
                         });

// ---- two monitors (Xorg with the dummy driver) ----

class XcbTwoMonitors : public XServerTest {
  protected:
    // This is the layout the dummy-driver Xorg is expected to offer: 1920x1080 at 0,0 and 1280x720
    // beside it at 1920,0.
    const MonitorArea left_{0, 0, 1920, 1080};
    const MonitorArea right_{1920, 0, 1280, 720};
};

TEST_F(XcbTwoMonitors, EnumeratesBothMonitorsInTheServersOrder) {
    XcbDisplaySource source;
    auto monitors = source.enumerate();
    ASSERT_TRUE(monitors.ok()) << monitors.error();
    const std::vector<MonitorArea> server = display_->serverMonitors();
    // The source's list must match the server's list entry by entry before the fixed layout is
    // checked.
    ASSERT_EQ(monitors->size(), server.size());
    for (std::size_t i = 0; i < server.size(); ++i) {
        EXPECT_TRUE(sameArea((*monitors)[i], server[i])) << i;
    }
    ASSERT_EQ(monitors->size(), 2u);
    EXPECT_TRUE(sameArea((*monitors)[0], left_)) << describe((*monitors)[0]);
    EXPECT_TRUE(sameArea((*monitors)[1], right_)) << describe((*monitors)[1]);
}

TEST_F(XcbTwoMonitors, CapturesEachMonitorAsExactlyItsOwnPixels) {
    PaintedWindow painting(*display_, display_->rootArea());
    for (const bool shm : {true, false}) {
        SCOPED_TRACE(shm ? "shared memory" : "GetImage");
        XcbDisplaySource source({.display = {}, .allowSharedMemory = shm});
        auto monitors = source.enumerate();
        ASSERT_TRUE(monitors.ok()) << monitors.error();
        ASSERT_EQ(monitors->size(), 2u);
        for (const MonitorArea& monitor : *monitors) {
            SCOPED_TRACE(describe(monitor));
            auto frame = source.capture(monitor);
            ASSERT_TRUE(frame.ok()) << frame.error();
            // The shared-memory flag must follow the option for each monitor, not only for the
            // first.
            EXPECT_EQ(source.lastCaptureUsedSharedMemory(), shm);
            EXPECT_TRUE(frameShowsPainting(*frame, monitor));
        }
    }
}

TEST_F(XcbTwoMonitors, CaptureDisplayAnswersEachMonitorsPngByIndex) {
    PaintedWindow painting(*display_, display_->rootArea());
    auto source = makePlatformDisplaySource();
    auto infos = listDisplays(*source);
    ASSERT_TRUE(infos.ok()) << infos.error();
    ASSERT_EQ(infos->size(), 2u);
    // Names follow list order from 1, and sizes come from each monitor.
    EXPECT_EQ((*infos)[0].name, "Display 1");
    EXPECT_EQ((*infos)[0].width, 1920u);
    EXPECT_EQ((*infos)[0].height, 1080u);
    EXPECT_EQ((*infos)[1].name, "Display 2");
    EXPECT_EQ((*infos)[1].width, 1280u);
    EXPECT_EQ((*infos)[1].height, 720u);

    for (const std::uint64_t index : {0u, 1u}) {
        SCOPED_TRACE(index);
        const MonitorArea& area = index == 0 ? left_ : right_;
        // Each index must capture only its own monitor's pixels, which paintedAt makes different
        // for the right half.
        auto result = captureDisplay(*source, index);
        ASSERT_TRUE(result.ok()) << result.error();
        EXPECT_EQ(result->displayIndex, index);
        EXPECT_EQ(result->width, area.width);
        EXPECT_EQ(result->height, area.height);
        ASSERT_TRUE(result->frame.has_value());
        EXPECT_TRUE(frameShowsPainting(*result->frame, area));
        ASSERT_TRUE(writeDataUrl(*result).ok());
        EXPECT_TRUE(dataUrlShowsPainting(result->dataUrl, area));
    }
}

TEST_F(XcbTwoMonitors, CapturesTheNewLayoutAfterTheMonitorsChange) {
    PaintedWindow painting(*display_, display_->rootArea());
    XcbDisplaySource source;
    ASSERT_TRUE(source.prepare().ok());
    // Prepare sizes the segment for the largest monitor, 1920 * 4 * 1080 = 8294400 bytes.
    EXPECT_EQ(source.preparedSegmentSize(), std::size_t{1920} * 4 * 1080);
    {
        // The right monitor is captured once before the layout change; the block releases the
        // frame.
        auto before = captureDisplay(source, 1);
        ASSERT_TRUE(before.ok()) << before.error();
        ASSERT_TRUE(before->frame.has_value());
        EXPECT_TRUE(frameShowsPainting(*before->frame, right_));
    }

    // One more monitor over the whole screen, larger than any before it.
    const MonitorArea whole{0, 0, 3840, 1080};
    // The added monitor is named by an atom so that it can be deleted again.
    const xcb_atom_t name = display_->atom("KB_TEST_WHOLE");
    xcb_randr_monitor_info_t info{};
    info.name = name;
    info.width = 3840;
    info.height = 1080;
    info.width_in_millimeters = 1016;
    info.height_in_millimeters = 286;
    ASSERT_TRUE(display_->setMonitor(info));
    const std::vector<MonitorArea> changed = display_->serverMonitors();
    const auto at = std::find_if(changed.begin(), changed.end(),
                                 [&](const MonitorArea& m) { return sameArea(m, whole); });
    // After the change, prepare must grow the segment to fit the new largest monitor, 3840 * 4 *
    // 1080 = 16588800 bytes.
    const Status prepared = source.prepare();
    const std::size_t preparedSize = source.preparedSegmentSize();
    std::optional<Result<CaptureResult>> wide;
    // The new monitor's index is its position in the server's list, which the source is expected
    // to follow.
    if (at != changed.end()) wide = captureDisplay(source, std::size_t(at - changed.begin()));
    const bool wideUsedShm = source.lastCaptureUsedSharedMemory();
    // Everything needed is recorded before the monitor is deleted, and the assertions follow
    // afterwards, so a failing ASSERT cannot leave the wide monitor on the server.
    xcb_randr_delete_monitor(display_->conn(), display_->screen().root, name);
    display_->sync();

    ASSERT_NE(at, changed.end());
    ASSERT_TRUE(prepared.ok()) << prepared.error();
    EXPECT_EQ(preparedSize, std::size_t{3840} * 4 * 1080);
    ASSERT_TRUE(wide->ok()) << wide->error();
    EXPECT_EQ((*wide)->width, 3840u);
    EXPECT_EQ((*wide)->height, 1080u);
    EXPECT_TRUE(wideUsedShm);
    EXPECT_TRUE(frameShowsPainting(*(*wide)->frame, whole));
    // Resetting releases the wide frame before the layout is checked again.
    wide.reset();

    // Back to the two monitors: the second is captured as itself again.
    ASSERT_TRUE(source.prepare().ok());
    // Index 1 must be the right monitor once more, at its own width rather than the wide
    // monitor's.
    auto after = captureDisplay(source, 1);
    ASSERT_TRUE(after.ok()) << after.error();
    EXPECT_EQ(after->width, right_.width);
    ASSERT_TRUE(after->frame.has_value());
    EXPECT_TRUE(frameShowsPainting(*after->frame, right_));
}

TEST_F(XcbTwoMonitors, PointerDisplayIsTheMonitorUnderThePointer) {
    XcbDisplaySource source;
    XcbPointerLocator pointer;
    struct Case {
        std::int16_t x, y;
        std::uint64_t display;
    };
    for (const Case c :
         {Case{2500, 300, 1}, Case{100, 900, 0}, Case{1919, 0, 0}, Case{1920, 0, 1}}) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        // The pointer is moved to an absolute root position; a source window of XCB_NONE makes the
        // move unconditional.
        xcb_warp_pointer(display_->conn(), XCB_NONE, display_->screen().root, 0, 0, 0, 0, c.x, c.y);
        // The round trip makes sure the server has moved the pointer before the locator asks where
        // it is.
        std::free(xcb_get_input_focus_reply(display_->conn(), xcb_get_input_focus(display_->conn()),
                                            nullptr));
        auto index = pointerDisplay(source, pointer);
        ASSERT_TRUE(index.ok()) << index.error();
        ASSERT_TRUE(index->has_value());
        // The first unwrap takes the Result, the second the optional index.
        EXPECT_EQ(**index, c.display);
    }
}

}  // namespace
}  // namespace kb::services
