/*
 * Tests the upload notification card, the notify view that hosts it, the floating toast and the
 * main view's handling of a delivered notification. The fixture builds shell and notification
 * center over an in-memory store, and NativeFakes records every URL the code opens and every text
 * it copies, so tests assert on those lists instead of real system effects. Each test builds
 * widgets from the linked() or unlinked() notification, drives them with QTest input or
 * accessibility actions, and waits with qWaitFor because several effects arrive after the event
 * loop runs.
 */
#include "views/notify/upload_card.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QBuffer>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "view_fakes.h"
#include "views/common/cloud/notifications.h"
#include "views/common/cloud/upload_preview.h"
#include "views/common/local_state.h"
#include "views/common/local_store.h"
#include "views/common/view_session.h"
#include "views/main/main_face.h"
#include "views/main/upload_toast.h"
#include "views/notify/notify_face.h"

namespace kb::views {
namespace {

using namespace std::chrono_literals;
using testing::NativeFakes;

const std::string kLink = "https://kestrelbay.test/s/Q7dX2mLp";

// Fills a 1600 x 900 image with one colour, encodes it as PNG in memory and turns it through
// makeUploadPreview into the preview text a notification carries.
std::string previewOf(QColor color) {
    QImage image(1600, 900, QImage::Format_RGB32);
    image.fill(color);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return *cloud::makeUploadPreview(png, "image/png");
}

UploadNotification linked() {
    return UploadNotification{
        "Kestrelbay capture",           1536000, "2026-03-07T15:07:00", kLink, "shot-42",
        previewOf(QColor(20, 130, 180))};
}

// A notification with no link and no preview, so the card must fall back to its id and a
// placeholder preview; its 734 bytes are expected to read as "734 B".
UploadNotification unlinked() {
    return UploadNotification{
        "kestrelbay_screenshot_2026-03-07_15-07-00_001 with a title far too long for the card.png",
        734,
        "2026-03-07T15:07:00",
        std::nullopt,
        "3f0c9a7e-5b1d-4c2a-9e8f-0d1c2b3a4f5e",
        std::nullopt};
}

// Saves a screenshot of the widget only when KB_ARTIFACTS names a folder; without it the call does
// nothing, so tests never need a writable location.
void saveArtifact(QWidget& widget, const QString& name) {
    const QByteArray dir = qgetenv("KB_ARTIFACTS");
    if (!dir.isEmpty()) widget.grab().save(QString::fromUtf8(dir) + "/" + name);
}

class UploadCardTest : public ::testing::Test {
  protected:
    // The shell must exist before the center, which takes references to both shell and store; the
    // 60 s hide delay keeps a shown notification from hiding itself during waits of up to 4 s.
    void SetUp() override {
        shell = fakes.client("notify");
        center = std::make_unique<cloud::NotificationCenter>(*shell, *store);
        center->setHideDelay(60s);
    }
    NativeFakes fakes;
    // Shared by the center and the pending-notification checks, so both see the same stored state.
    std::unique_ptr<LocalStore> store = LocalStore::inMemory();
    std::unique_ptr<ShellClient> shell;
    std::unique_ptr<cloud::NotificationCenter> center;
};

TEST_F(UploadCardTest, aLinkedCardOffersCopyOpenAndDismissAndOpensTheLinkAsAWhole) {
    UploadCard card(linked(), *shell, *center);
    card.resize(360, 96);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));

    EXPECT_EQ(card.copyButton()->accessibleName(), "Copy link");
    EXPECT_EQ(card.copyButton()->toolTip(), "Copy link");
    ASSERT_NE(card.openButton(), nullptr);
    EXPECT_EQ(card.openButton()->accessibleName(), "Open link");
    EXPECT_EQ(card.dismissButton()->toolTip(), "Dismiss");
    EXPECT_EQ(card.toolTip(), "Open screenshot link");
    EXPECT_EQ(card.focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(card.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(card.valueLabel()->text().toStdString(), kLink);
    EXPECT_TRUE(card.metaLabel()->text().startsWith("1.5 MB - "))
        << card.metaLabel()->text().toStdString();
    EXPECT_FALSE(card.previewLabel()->property("placeholder").toBool());

    // A left click on the card body, away from its buttons, opens the whole link once.
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(card.width() / 2 - 40, 8));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fakes.openedUrls.size() == 1; }, 2000));
    card.setFocus();
    // Return and Space each open the link again, bringing the count of opened URLs from 1 to 3.
    QTest::keyClick(&card, Qt::Key_Return);
    QTest::keyClick(&card, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fakes.openedUrls.size() == 3; }, 2000));

    // A button does its own action only.
    QTest::mouseClick(card.copyButton(), Qt::LeftButton);
    // Copy sets copied() and records only the link; it must not add a fourth opened URL.
    ASSERT_TRUE(QTest::qWaitFor([&] { return card.copied(); }, 2000));
    EXPECT_EQ(fakes.copiedTexts, std::vector<std::string>{kLink});
    QTest::mouseClick(card.openButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fakes.openedUrls.size() == 4; }, 2000));
    // Waiting up to 4000 ms gives the 1800 ms check mark room to clear.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !card.copied(); }, 4000))
        << "the check mark goes after 1800 ms";
}

TEST_F(UploadCardTest, aCardWithoutLinkOffersTheIdAndIgnoresClicksOnItself) {
    UploadCard card(unlinked(), *shell, *center);
    card.resize(360, 96);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    EXPECT_EQ(card.copyButton()->accessibleName(), "Copy ID");
    EXPECT_EQ(card.openButton(), nullptr);
    EXPECT_TRUE(card.toolTip().isEmpty());
    EXPECT_EQ(card.focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(card.previewLabel()->property("placeholder").toBool());
    EXPECT_TRUE(card.metaLabel()->text().startsWith("734 B - "));

    // With no link, a click on the card and Return while focused must open nothing, which the last
    // check confirms.
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(120, 8));
    card.setFocus();
    QTest::keyClick(&card, Qt::Key_Return);
    QTest::mouseClick(card.copyButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return card.copied(); }, 2000));
    EXPECT_EQ(fakes.copiedTexts, std::vector<std::string>{"3f0c9a7e-5b1d-4c2a-9e8f-0d1c2b3a4f5e"});
    EXPECT_TRUE(fakes.openedUrls.empty());
}

// Assistive tools hear a card that opens its link as a button and can press it.
TEST_F(UploadCardTest, aCardThatOpensItsLinkIsAnnouncedAsAButtonThatCanBePressed) {
    // Each case pairs a notification with the accessible role and press action its card should
    // expose.
    struct Case {
        const char* name;
        UploadNotification notification;
        QAccessible::Role role;
        bool pressable;
    };
    const Case cases[] = {
        {"with a link", linked(), QAccessible::Button, true},
        {"without a link", unlinked(), QAccessible::Grouping, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so the expected count of 1 or 0 refers only to this card's press.
        fakes.openedUrls.clear();
        UploadCard card(c.notification, *shell, *center);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&card);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), c.role);
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty());
        QAccessibleActionInterface* actions = accessible->actionInterface();
        ASSERT_NE(actions, nullptr);
        const QString press = QAccessibleActionInterface::pressAction();
        EXPECT_EQ(actions->actionNames().contains(press), c.pressable);
        // Only a card with a link is pressed; a press should open exactly one URL.
        if (c.pressable) actions->doAction(press);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return fakes.openedUrls.size() == (c.pressable ? 1u : 0u); }, 1000));
    }
}

TEST_F(UploadCardTest, theDismissButtonDismissesTheNotification) {
    // The notification is both shown and written as pending, so the test can see that dismissing
    // clears both.
    center->show(linked());
    ASSERT_TRUE(writePendingNotification(*store, linked()));
    UploadCard card(*center->shown(), *shell, *center);
    QTest::mouseClick(card.dismissButton(), Qt::LeftButton);
    EXPECT_FALSE(center->shown().has_value());
    EXPECT_FALSE(readPendingNotification(*store).has_value());
}

// 380 x 112 minus an 8 px margin on each side leaves a 364 x 96 card at (8, 8).
TEST_F(UploadCardTest, theNotifyFaceDrawsTheCardInsideAnEightPixelMarginOrNothing) {
    NotifyFace face(fakes.client("notify"), *center);
    face.resize(380, 112);
    face.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&face));
    EXPECT_EQ(face.card(), nullptr);

    center->show(linked());
    ASSERT_NE(face.card(), nullptr);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return face.card()->geometry() == QRect(8, 8, 364, 96); }, 2000))
        << face.card()->geometry().x() << "," << face.card()->geometry().y() << " "
        << face.card()->width() << "x" << face.card()->height();
    EXPECT_EQ(face.card()->accessibleName(), "Kestrelbay upload notification");
    saveArtifact(face, "notify-card-link.png");

    // Showing a second notification replaces the card; the wait ends once the card without a link,
    // which has no open button, is in place.
    center->show(unlinked());
    ASSERT_TRUE(QTest::qWaitFor([&] { return face.card() && !face.card()->openButton(); }, 2000));
    // A short pause lets the new card paint before the screenshot.
    QTest::qWait(50);
    saveArtifact(face, "notify-card-no-link.png");

    center->dismiss();
    EXPECT_EQ(face.card(), nullptr);
}

TEST_F(UploadCardTest, theToastFloatsAtTheTopRightOfTheMainFace) {
    auto mainShell = fakes.client("main");
    cloud::NotificationCenter mainCenter(*mainShell, *store);
    QWidget face;
    face.setStyleSheet("background: #eef2f6;");
    face.resize(1000, 300);
    UploadToast toast(*mainShell, mainCenter, &face);
    face.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&face));
    EXPECT_FALSE(toast.isVisible());

    mainCenter.show(linked());
    ASSERT_TRUE(toast.isVisible());
    // QRect::topRight() is x + width - 1, so an 18 px margin on a 1000 px face puts it at 1000 -
    // 18 - 1 = 981.
    EXPECT_EQ(toast.geometry().topRight(), QPoint(1000 - 18 - 1, 18));
    EXPECT_EQ(toast.width(), 420);
    QTest::qWait(50);
    saveArtifact(face, "main-toast.png");

    face.resize(300, 300);
    // On a 300 px face the 420 px toast no longer fits, so it shrinks to 300 - 2 x 18 = 264 and
    // sits 18 px from the left.
    ASSERT_TRUE(QTest::qWaitFor([&] { return toast.width() == 300 - 36; }, 2000));
    EXPECT_EQ(toast.x(), 18);
}

TEST_F(UploadCardTest, theMainFaceShowsItsNotificationsAsAToastAboveItsColumns) {
    auto session = std::make_unique<ViewSession>(fakes.client("main"), *store);
    session->enableCloud();
    // The reference points at the center the session owns; it stays valid after the session
    // pointer moves into the face because the object itself does not move.
    cloud::NotificationCenter& notifications = *session->notifications();
    MainFace face(std::move(session));
    face.resize(1180, 760);
    face.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&face));
    // The toast is checked only after the session has loaded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return face.session().loaded(); }));
    ASSERT_NE(face.uploadToast(), nullptr);
    EXPECT_FALSE(face.uploadToast()->isVisible());

    // Another view's delivery reaches the main view as an event.
    (void)fakes.events.emitTo("main", "kestrelbay://upload-notification", toJson(linked()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return face.uploadToast()->isVisible(); }, 2000));
    EXPECT_EQ(notifications.shown(), linked());
    // right() is also x + width - 1, so the toast's right edge sits 18 px inside the 1180 px face.
    EXPECT_EQ(face.uploadToast()->geometry().right(), 1180 - 18 - 1);
    EXPECT_EQ(face.uploadToast()->width(), 420);
    QTest::qWait(50);
    saveArtifact(face, "main-face-toast.png");
}

}  // namespace
}  // namespace kb::views
