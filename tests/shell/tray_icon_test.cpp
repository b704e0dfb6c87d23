#include "shell/tray_icon.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QPixmap>

namespace kb::shell {
namespace {

QIcon someIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::darkBlue);
    return QIcon(pixmap);
}

TEST(TrayIcon, buildsTheMenuWithItsTextsOrderSeparatorsAndTheDisabledStatus) {
    TrayClickHandler clicks([] {}, [] {});
    TrayIcon tray(clicks, {});
    ASSERT_TRUE(tray.build(someIcon()).ok());
    EXPECT_EQ(tray.icon()->toolTip(), "Kestrelbay - click to capture, double-click to open");
    EXPECT_EQ(tray.icon()->objectName(), "main-tray");
    EXPECT_EQ(tray.icon()->contextMenu(), tray.menu());

    QStringList rows;
    for (QAction* action : tray.menu()->actions()) {
        rows << (action->isSeparator()
                     ? "---"
                     : action->text() + (action->isEnabled() ? "" : " (disabled)"));
    }
    EXPECT_EQ(rows,
              (QStringList{"Kestrelbay is running (disabled)", "---", "Open app",
                           "Capture screenshot (Print Screen, Ctrl+Shift+5, or Alt+Shift+D)",
                           "Open web dashboard", "Connection settings", "---", "Quit Kestrelbay"}));
}

TEST(TrayIcon, forwardsItemsAndActivationsToTheTrayRules) {
    std::vector<std::string> calls;
    TrayClickHandler clicks([&] { calls.push_back("click capture"); },
                            [&] { calls.push_back("cancel+main"); },
                            [](auto, auto) { return true; });
    TrayMenuActions actions;
    actions.showMainWindow = [&] { calls.push_back("show"); };
    actions.quit = [&] { calls.push_back("quit"); };
    TrayIcon tray(clicks, actions);
    ASSERT_TRUE(tray.build(someIcon()).ok());
    for (QAction* action : tray.menu()->actions()) {
        if (action->text() == "Open app" || action->text() == "Quit Kestrelbay") action->trigger();
    }
    for (auto reason : {QSystemTrayIcon::Context, QSystemTrayIcon::Trigger,
                        QSystemTrayIcon::DoubleClick, QSystemTrayIcon::MiddleClick}) {
        emit tray.icon()->activated(reason);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"show", "quit", "click capture", "cancel+main"}));
}

TEST(TrayIcon, failsWithoutAnIcon) {
    TrayClickHandler clicks([] {}, [] {});
    TrayIcon tray(clicks, {});
    EXPECT_FALSE(tray.build(QIcon()).ok());
}

}  // namespace
}  // namespace kb::shell
