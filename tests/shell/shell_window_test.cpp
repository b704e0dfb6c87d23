#include "shell/shell_window.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

namespace kb::shell {
namespace {

// The offscreen platform's screen (800x600) is smaller than the main window's minimum.
TEST(ShellWindow, itsMinimumSizeNeverExceedsTheScreenItShowsOn) {
    ShellWindow main(*findWindowSpec(kMainLabel));
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    const QSize screen = main.screen()->availableSize();
    ASSERT_LT(screen.width(), 860) << "a screen smaller than the minimum size is needed here";
    EXPECT_EQ(main.minimumSize(), QSize(860, 620).boundedTo(screen));
}

}  // namespace
}  // namespace kb::shell
