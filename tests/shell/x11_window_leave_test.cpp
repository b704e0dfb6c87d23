#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QTest>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "shell/qt_window_control.h"

namespace kb::shell {
namespace {

using namespace std::chrono_literals;

// Looks at the server through a connection of the test's own, not Qt's.
class ServerView {
  public:
    // A null display name makes xcb_connect use the DISPLAY environment variable; a failed connect
    // still yields a connection object, which connected() checks.
    ServerView() : c_(xcb_connect(nullptr, nullptr)) {}
    ~ServerView() { xcb_disconnect(c_); }
    bool connected() const { return xcb_connection_has_error(c_) == 0; }

    // The root's child that holds the window: the window manager's frame, or the window.
    xcb_window_t topLevelOf(xcb_window_t window) {
        // Climbs one parent per query until the parent is the root: for window W in frame F under
        // root R, the first reply has parent F, so W becomes F; the second has parent R, so F is
        // returned.
        for (;;) {
            auto* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr);
            // A failed query, such as for a destroyed window, answers XCB_WINDOW_NONE.
            if (!tree) return XCB_WINDOW_NONE;
            const bool top = tree->parent == tree->root;
            const xcb_window_t parent = tree->parent;
            // XCB replies are malloc'd and owned by the caller, so the parent is copied out before
            // the reply is freed.
            std::free(tree);
            if (top) return window;
            window = parent;
        }
    }
    bool viewable(xcb_window_t window) {
        auto* attributes =
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr);
        // A missing reply counts as not viewable; viewable needs the window and every ancestor
        // mapped.
        const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        return mapped;
    }

    // A mapped window of the test's own that no window manager touches, to hold another
    // window on the screen the way a frame does.
    xcb_window_t makeFrame() {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        const xcb_window_t frame = xcb_generate_id(c_);
        // Values go in mask-bit order, back pixel before override-redirect; the 1 turns
        // override-redirect on, so a window manager neither frames nor moves this window.
        const std::uint32_t values[] = {screen->black_pixel, 1};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, frame, screen->root, 0, 0, 400, 300, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        // Flushed at once because the test's connection is independent of Qt's, and Qt's requests
        // may depend on this one having reached the server.
        xcb_map_window(c_, frame);
        xcb_flush(c_);
        return frame;
    }
    void reparent(xcb_window_t window, xcb_window_t parent) {
        xcb_reparent_window(c_, window, parent, 0, 0);
        xcb_flush(c_);
    }
    void unmap(xcb_window_t window) {
        xcb_unmap_window(c_, window);
        xcb_flush(c_);
    }

  private:
    xcb_connection_t* c_;
};

class X11WindowLeave : public ::testing::Test {
  protected:
    void SetUp() override {
        // Without a reachable X server, every test stops here.
        ASSERT_TRUE(server.connected());
        window->resize(320, 200);
    }
    // Shown through the control and mapped, with whatever frame the window manager adds.
    xcb_window_t showWindow() {
        EXPECT_TRUE(control->show().ok());
        // Generous: a window manager's first frame on a new machine waits for its fonts.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get(), 20000));
        // The top-level is looked up only after exposure, when any frame the window manager adds
        // already exists.
        const xcb_window_t top = server.topLevelOf(xcb_window_t(window->winId()));
        // Waits on the server's own view that the top-level, not just the widget, is viewable, so
        // a later hide starts from a fully shown state.
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.viewable(top); }, 20000));
        return top;
    }

    ServerView server;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // Members are destroyed in reverse order, so the control goes before the widget it was given.
    std::unique_ptr<QtWindowControl> control = std::make_unique<QtWindowControl>(window.get());
};

TEST_F(X11WindowLeave, aWindowThatWasNeverShownIsOffTheScreenAtOnce) {
    bool off = false;
    // The callback must run synchronously, inside this call.
    control->whenOffScreen(10s, [&] { off = true; });
    EXPECT_TRUE(off);
}

TEST_F(X11WindowLeave, aHiddenWindowIsOffTheScreenOnceWhatHeldItThereIsUnmapped) {
    // The second round checks that a repeated show and hide behaves like the first.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const xcb_window_t top = showWindow();
        bool off = false;
        bool topMappedWhenOff = true;
        ASSERT_TRUE(control->hide().ok());
        control->whenOffScreen(10s, [&] {
            off = true;
            // Records whether the top-level was still viewable at the moment the callback ran.
            topMappedWhenOff = server.viewable(top);
        });
        EXPECT_FALSE(off) << "the unmap has not reached the screen yet";
        // Far below the limit: the report, not the limit, answered.
        ASSERT_TRUE(QTest::qWaitFor([&] { return off; }, 5000));
        EXPECT_FALSE(topMappedWhenOff);

        // After a short pause, a new wait on the same hidden window must answer synchronously.
        QTest::qWait(100);
        bool again = false;
        control->whenOffScreen(10s, [&] { again = true; });
        EXPECT_TRUE(again) << "a window long gone is off the screen at once";
    }
}

TEST_F(X11WindowLeave, aHiddenWindowStaysOnTheScreenAsLongAsTheFrameAroundItIsMapped) {
    // The test's own override-redirect frame stands in for a window manager frame that the window
    // manager cannot take away.
    const xcb_window_t frame = server.makeFrame();
    server.reparent(xcb_window_t(window->winId()), frame);
    ASSERT_EQ(showWindow(), frame);
    ASSERT_TRUE(control->hide().ok());
    bool off = false;
    control->whenOffScreen(10s, [&] { off = true; });
    // For 300 ms, the mapped frame keeps the hidden widget viewable, so no callback may come.
    QTest::qWait(300);
    EXPECT_FALSE(off) << "the frame still shows it";
    server.unmap(frame);
    EXPECT_TRUE(QTest::qWaitFor([&] { return off; }, 5000));
}

TEST_F(X11WindowLeave, aWindowStillOnTheScreenIsWaitedForUpToTheLimit) {
    showWindow();
    bool off = false;
    // With the window still shown, the callback waits for the 150 ms limit and then arrives within
    // the 3 s poll.
    control->whenOffScreen(150ms, [&] { off = true; });
    EXPECT_FALSE(off);
    EXPECT_TRUE(QTest::qWaitFor([&] { return off; }, 3000));
}

TEST_F(X11WindowLeave, aWaitingCallerIsAnsweredWhenTheControlGoesAway) {
    showWindow();
    ASSERT_TRUE(control->hide().ok());
    bool off = false;
    control->whenOffScreen(10s, [&] { off = true; });
    // Destroying the control while a wait is pending must answer it synchronously.
    control.reset();
    EXPECT_TRUE(off);
}

}  // namespace
}  // namespace kb::shell
