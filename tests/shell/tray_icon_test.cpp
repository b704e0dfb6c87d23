/*
 * Tests TrayIcon. build() needs a non-null icon and sets up the tray icon's tooltip, object name
 * and context menu. Menu actions are routed to TrayMenuActions, and activation reasons to the
 * TrayClickHandler. On the X11 tray widget, which the tray must recognise by object name alone
 * because the test never hands the widget over, left clicks count at the release and left presses
 * are kept from the widget.
 */
#include "shell/tray_icon.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPixmap>

namespace kb::shell {
namespace {

// A solid 16x16 pixmap gives a non-null icon; a null one makes build() fail.
QIcon someIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::darkBlue);
    return QIcon(pixmap);
}

TEST(TrayIcon, buildsTheMenuWithItsTextsOrderSeparatorsAndTheDisabledStatus) {
    // The third callback is the handler's RunLater. Returning true without running anything claims
    // every guard reset started.
    TrayClickHandler clicks([] {}, [] {}, [](auto, auto) { return true; });
    TrayIcon tray(clicks, {});
    ASSERT_TRUE(tray.build(someIcon()).ok());
    EXPECT_EQ(tray.icon()->toolTip(), "Kestrelbay - click to capture, double-click to open");
    EXPECT_EQ(tray.icon()->objectName(), "main-tray");
    EXPECT_EQ(tray.icon()->contextMenu(), tray.menu());

    QStringList rows;
    // Separators render as "---" and disabled items gain a suffix, so one list checks texts, order
    // and enabled state together.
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
    // Per the expected list, Context and MiddleClick add nothing, Trigger yields one capture and
    // DoubleClick yields cancel+main.
    for (auto reason : {QSystemTrayIcon::Context, QSystemTrayIcon::Trigger,
                        QSystemTrayIcon::DoubleClick, QSystemTrayIcon::MiddleClick}) {
        emit tray.icon()->activated(reason);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"show", "quit", "click capture", "cancel+main"}));
}

// Stands in for Qt's X11 tray widget, which emits its Trigger from mousePressEvent.
class FakeTrayWidget : public QWidget {
  public:
    // Only this object name marks the widget as the X11 tray widget.
    FakeTrayWidget() { setObjectName("QSystemTrayIconSys"); }
    int pressesSeen = 0;

  protected:
    // Counts the presses that reach the widget, which shows which ones the tray let through.
    void mousePressEvent(QMouseEvent*) override { ++pressesSeen; }
};

void sendMouse(QWidget& widget, QEvent::Type type, Qt::MouseButton button) {
    const QPointF at(4, 4);
    // A release carries no held buttons, while a press or double click carries the button it
    // reports.
    QMouseEvent event(type, at, widget.mapToGlobal(at), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    // sendEvent delivers synchronously through event filters, so the results can be checked on the
    // next line.
    QCoreApplication::sendEvent(&widget, &event);
}

TEST(TrayIcon, countsAClickOnTheX11TrayWidgetAtTheButtonsReleaseAndADoubleClickOnce) {
    std::vector<std::string> calls;
    TrayClickHandler clicks([&] { calls.push_back("capture"); },
                            [&] { calls.push_back("cancel+main"); },
                            [](auto, auto) { return true; });
    TrayIcon tray(clicks, {});
    ASSERT_TRUE(tray.build(someIcon()).ok());
    FakeTrayWidget widget;

    sendMouse(widget, QEvent::MouseButtonPress, Qt::LeftButton);
    EXPECT_TRUE(calls.empty()) << "nothing at the press";
    sendMouse(widget, QEvent::MouseButtonRelease, Qt::LeftButton);
    EXPECT_EQ(calls, (std::vector<std::string>{"capture"}));

    // The second click of a double click: press, double click, release.
    sendMouse(widget, QEvent::MouseButtonPress, Qt::LeftButton);
    sendMouse(widget, QEvent::MouseButtonDblClick, Qt::LeftButton);
    sendMouse(widget, QEvent::MouseButtonRelease, Qt::LeftButton);
    EXPECT_EQ(calls, (std::vector<std::string>{"capture", "cancel+main"}));
    // Neither left press reached the widget, so Qt's own press-time Trigger never ran.
    EXPECT_EQ(widget.pressesSeen, 0) << "Qt's press-time Trigger must not fire";

    sendMouse(widget, QEvent::MouseButtonPress, Qt::RightButton);
    EXPECT_EQ(widget.pressesSeen, 1) << "the right button still opens the menu";

    QWidget other;
    // A release on an ordinary widget must not count as a tray click.
    sendMouse(other, QEvent::MouseButtonRelease, Qt::LeftButton);
    EXPECT_EQ(calls.size(), 2u) << "other widgets are no tray icon";
}

TEST(TrayIcon, failsWithoutAnIcon) {
    TrayClickHandler clicks([] {}, [] {}, [](auto, auto) { return true; });
    TrayIcon tray(clicks, {});
    EXPECT_FALSE(tray.build(QIcon()).ok());
}

}  // namespace
}  // namespace kb::shell
