// Runs on a private session bus that starts nothing on demand, where the test itself is
// the desktop portal (fake_portal.h).
#include "shell/wayland/portal_screenshot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <optional>

#include "fake_portal.h"

namespace kb::shell {
namespace {

using testing::FakePortal;
using ::testing::HasSubstr;

// The interface name is also the key in portal_.versions; erasing that entry stops the portal
// offering screenshots.
const QString kScreenshot = QStringLiteral("org.freedesktop.portal.Screenshot");

class PortalScreenshotTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(portal_.ready()) << "no private session bus: run under dbus-run-session";
        // Offers version 2 of the interface; the permission map is keyed by program id, with the
        // empty id standing for host programs, here allowed.
        portal_.versions[kScreenshot] = 2;
        portal_.screenshotPermissions = std::map<QString, QStringList>{{QString(), {"yes"}}};
        // A separate named connection for the PortalScreenshot, so its requests reach the fake
        // portal from another bus client.
        client_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                QStringLiteral("screenshot-client"));
        ASSERT_TRUE(client_.isConnected());
        ASSERT_TRUE(temporary_.isValid() && elsewhere_.isValid());
        options_.appId = QStringLiteral("app.kestrelbay.Kestrelbay");
        // Only temporary_ counts as a temporary place; elsewhere_ plays the part of a user's
        // folder.
        options_.temporaryPlaces = {temporary_.path()};
        options_.answerLimit = std::chrono::milliseconds(400);
        // answerLimit is the usual wait and askingLimit the longer one granted while permission is
        // undecided; the 800 ms delays below fall between the two.
        options_.askingLimit = std::chrono::milliseconds(1500);
    }
    void TearDown() override {
        // The screenshot object goes before the connection it uses is closed.
        screenshot_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("screenshot-client"));
    }

    // A picture the portal "took", in `folder`.
    QString picture(const QTemporaryDir& folder, QColor colour = QColor(10, 200, 30)) {
        // A 40×20 solid picture, so its size and one pixel identify it after the round trip.
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = folder.filePath(QStringLiteral("Screenshot.png"));
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // The portal answers every Screenshot after `delay` ms with `code` and the file.
    void answerWith(uint code, QString file, int delay = 0) {
        // Replaces any earlier Screenshot handler; an empty file gives a reply without a uri.
        portal_.handlers[QStringLiteral("Screenshot")] = [this, code, file,
                                                          delay](const FakePortal::Request& r) {
            QTimer::singleShot(delay, &portal_, [this, r, code, file] {
                QVariantMap results;
                if (!file.isEmpty())
                    results.insert(QStringLiteral("uri"), QUrl::fromLocalFile(file).toString());
                portal_.respond(r, code, results);
            });
        };
    }
    // Builds the PortalScreenshot only when none exists, so a test that changes options_ must
    // reset screenshot_ first; then waits up to 10 s in the event loop for the callback.
    Result<QImage> take() {
        if (!screenshot_) screenshot_ = std::make_unique<PortalScreenshot>(client_, options_);
        std::optional<Result<QImage>> result;
        screenshot_->take([&](Result<QImage> r) { result = std::move(r); });
        EXPECT_FALSE(result.has_value()) << "the answer comes from the event loop";
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
        // A missing answer becomes a failed Result, so callers can still check ok().
        return result ? std::move(*result) : Result<QImage>(fail("no answer at all"));
    }

    FakePortal portal_;
    // Starts as an unconnected placeholder until SetUp assigns the real connection.
    QDBusConnection client_{QString()};
    QTemporaryDir temporary_;
    QTemporaryDir elsewhere_;
    PortalScreenshotOptions options_;
    std::unique_ptr<PortalScreenshot> screenshot_;
};

TEST_F(PortalScreenshotTest, ThePictureIsAskedForWithoutADialogAndItsTemporaryFileIsDeleted) {
    const QString file = picture(temporary_);
    answerWith(0, file);
    auto taken = take();
    ASSERT_TRUE(taken.ok()) << taken.error();
    EXPECT_EQ(taken->size(), QSize(40, 20));
    EXPECT_EQ(taken->pixelColor(5, 5), QColor(10, 200, 30));
    // The file lay in a temporary place, so it is removed once read.
    EXPECT_FALSE(QFile::exists(file)) << "the portal's throw-away copy is gone";

    ASSERT_EQ(portal_.requests.size(), 1u);
    const FakePortal::Request& request = portal_.requests[0];
    EXPECT_EQ(request.arguments.value(0).toString(), QString()) << "no parent window";
    const QVariantMap options = qdbus_cast<QVariantMap>(request.arguments.value(1));
    // interactive false asks for no dialog, and the handle token must carry the program's name.
    EXPECT_EQ(options.value("interactive"), QVariant(false));
    EXPECT_THAT(options.value("handle_token").toString().toStdString(), HasSubstr("kestrelbay"));
}

TEST_F(PortalScreenshotTest, AnOlderPictureOutsideTheTemporaryPlacesIsTheUsersAndStays) {
    const QString file = picture(elsewhere_);
    QFile older(file);
    ASSERT_TRUE(older.open(QIODevice::ReadWrite));
    // Backdated a minute: outside the temporary places such an older file is kept, while the next
    // test shows a freshly written one is removed.
    ASSERT_TRUE(older.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-60),
                                  QFileDevice::FileModificationTime));
    older.close();
    answerWith(0, file);
    auto taken = take();
    ASSERT_TRUE(taken.ok()) << taken.error();
    EXPECT_TRUE(QFile::exists(file));
}

TEST_F(PortalScreenshotTest, APictureThePortalWritesOutsideTheTemporaryPlacesIsDeletedToo) {
    // As GNOME's portal does: a new Screenshot-N.png in the user's Pictures every time.
    const QString file = elsewhere_.filePath(QStringLiteral("Screenshot-1.png"));
    portal_.handlers[QStringLiteral("Screenshot")] = [this, file](const FakePortal::Request& r) {
        // The handler writes the file only as it answers, so the file is newer than the request.
        QTimer::singleShot(20, &portal_, [this, r, file] {
            QImage image(40, 20, QImage::Format_RGB32);
            image.fill(QColor(10, 200, 30));
            EXPECT_TRUE(image.save(file));
            portal_.respond(r, 0, {{"uri", QUrl::fromLocalFile(file).toString()}});
        });
    };
    auto taken = take();
    ASSERT_TRUE(taken.ok()) << taken.error();
    EXPECT_EQ(taken->pixelColor(5, 5), QColor(10, 200, 30));
    EXPECT_FALSE(QFile::exists(file)) << "no picture piles up in the user's folder";
}

TEST_F(PortalScreenshotTest, ARefusalSaysWhereToAllowScreenshotsOnEachDesktop) {
    struct Case {
        DesktopFamily desktop;
        const char* advice;
    };
    const Case cases[] = {
        {DesktopFamily::Gnome, "allow screenshots for Kestrelbay in Settings → Apps"},
        {DesktopFamily::Kde, "install Kestrelbay's desktop entry"},
        {DesktopFamily::Other, "allow screenshots for Kestrelbay in the desktop's settings"},
    };
    // The host entry says no, and code 2 without a file is the failing answer for every desktop.
    portal_.screenshotPermissions = std::map<QString, QStringList>{{QString(), {"no"}}};
    answerWith(2, QString());
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.desktop));
        options_.desktop = c.desktop;
        // Resetting makes take() build a new object with this case's desktop.
        screenshot_.reset();
        auto taken = take();
        ASSERT_FALSE(taken.ok());
        EXPECT_THAT(taken.error(), HasSubstr(c.advice));
    }
}

TEST_F(PortalScreenshotTest, AFailureOfAnAllowedScreenshotIsNotCalledARefusal) {
    // The same failing answer, but SetUp's permission still allows screenshots, so the message
    // must not speak of a refusal.
    answerWith(2, QString());
    auto taken = take();
    ASSERT_FALSE(taken.ok());
    EXPECT_EQ(taken.error(), "the desktop portal could not take the screenshot; try again");
}

TEST_F(PortalScreenshotTest, APortalThatNeverAnswersFailsWithinItsLimitAndIsToldToStop) {
    QElapsedTimer clock;
    clock.start();
    auto taken = take();  // no handler: nothing ever answers
    const qint64 took = clock.elapsed();
    ASSERT_FALSE(taken.ok());
    EXPECT_THAT(taken.error(), HasSubstr("the desktop portal did not answer within 0.4 s"));
    EXPECT_GE(took, 400);
    // At least the 400 ms answer limit, and well short of the 1500 ms asking limit.
    EXPECT_LT(took, 1400);
    ASSERT_EQ(portal_.requests.size(), 1u);
    // After giving up, the request the portal opened is closed, matched by its object path.
    EXPECT_TRUE(QTest::qWaitFor([&] { return portal_.closedRequests.size() == 1; }, 2000));
    EXPECT_EQ(portal_.closedRequests.front(), portal_.requests[0].path);
}

TEST_F(PortalScreenshotTest, WithNothingDecidedThePortalGetsTimeToAskTheUser) {
    const QString file = picture(temporary_);
    answerWith(0, file, 800);  // past the answer limit, within the asking limit
    // No permission entries at all: undecided, so the asking limit holds and the 800 ms answer
    // arrives in time.
    portal_.screenshotPermissions.reset();
    auto asked = take();
    EXPECT_TRUE(asked.ok()) << asked.error();

    portal_.screenshotPermissions = std::map<QString, QStringList>{{QString(), {"yes"}}};
    // The same object takes again, and the new permission is read: now allowed, the 800 ms delay
    // passes the 400 ms limit.
    auto allowed = take();
    ASSERT_FALSE(allowed.ok()) << "once allowed, the short limit holds";
    EXPECT_THAT(allowed.error(), HasSubstr("within 0.4 s"));
}

TEST_F(PortalScreenshotTest, TheProgramsOwnPermissionComesBeforeTheHostEntry) {
    const QString file = picture(temporary_);
    answerWith(0, file, 800);
    // Allowed as Kestrelbay, undecided for host programs: the short limit holds.
    portal_.screenshotPermissions = std::map<QString, QStringList>{
        {QStringLiteral("app.kestrelbay.Kestrelbay"), {"yes"}}, {QString(), {"ask"}}};
    // Only the program's own yes counts, so the short limit cuts off the 800 ms answer.
    auto taken = take();
    ASSERT_FALSE(taken.ok());
    EXPECT_THAT(taken.error(), HasSubstr("within 0.4 s"));
}

TEST_F(PortalScreenshotTest, APortalWithoutScreenshotsOrNoPortalAtAllSaysWhatToInstall) {
    // The portal still runs but no longer offers the interface.
    portal_.versions.erase(kScreenshot);
    auto notOffered = take();
    ASSERT_FALSE(notOffered.ok());
    EXPECT_THAT(notOffered.error(), HasSubstr("the desktop portal offers no screenshots"));
    EXPECT_THAT(notOffered.error(), HasSubstr("xdg-desktop-portal-gnome"));

    // Removing the portal's bus name leaves no portal at all; a fresh object is built to meet it.
    portal_.bus().unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    screenshot_.reset();
    QElapsedTimer clock;
    clock.start();
    auto none = take();
    ASSERT_FALSE(none.ok());
    EXPECT_THAT(none.error(), HasSubstr("no desktop portal runs on this desktop"));
    EXPECT_LT(clock.elapsed(), 1000) << "said at once, not after a time limit";
}

TEST_F(PortalScreenshotTest, OnNewerPortalsTheProgramNamesItselfBeforeItsFirstRequest) {
    // With the registry offered, Register must come first and only once over two takes on one
    // object.
    portal_.offersRegistry = true;
    const QString file = picture(elsewhere_);
    answerWith(0, file);
    ASSERT_TRUE(take().ok());
    ASSERT_TRUE(take().ok());
    // Keeps only recorded calls whose names contain "portal".
    const QStringList portalCalls = portal_.calls.filter(QStringLiteral("portal"));
    // Register plus at least the two Screenshot requests.
    ASSERT_GE(portalCalls.size(), 3);
    EXPECT_EQ(portalCalls[0], "org.freedesktop.host.portal.Registry.Register");
    EXPECT_EQ(portalCalls.count("org.freedesktop.host.portal.Registry.Register"), 1)
        << "once per connection";
}

TEST_F(PortalScreenshotTest, AnUnreadablePictureFailsAndSaysWhichFile) {
    const QString file = temporary_.filePath(QStringLiteral("broken.png"));
    QFile broken(file);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // Bytes that are no image make loading fail after a successful answer.
    broken.write("not a png");
    broken.close();
    answerWith(0, file);
    auto taken = take();
    ASSERT_FALSE(taken.ok());
    EXPECT_THAT(taken.error(), HasSubstr("could not read the desktop portal's picture"));
    EXPECT_THAT(taken.error(), HasSubstr("broken.png"));
}

TEST(TemporaryPlaces, AFileCountsAsTemporaryOnlyInsideOneOfThePlaces) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QDir(root.path()).mkpath("tmp/deeper");
    QDir(root.path()).mkpath("tmpfoo");
    const QStringList places{root.filePath("tmp")};
    EXPECT_TRUE(inTemporaryPlace(root.filePath("tmp/out.png"), places));
    EXPECT_TRUE(inTemporaryPlace(root.filePath("tmp/deeper/out.png"), places));
    // A sibling whose name only begins with the place's name lies outside it.
    EXPECT_FALSE(inTemporaryPlace(root.filePath("tmpfoo/out.png"), places));
    EXPECT_FALSE(inTemporaryPlace(root.filePath("out.png"), places));
    // The path is judged after resolving "..", which leads out of the place.
    EXPECT_FALSE(inTemporaryPlace(root.filePath("tmp/../out.png"), places));
}

}  // namespace
}  // namespace kb::shell
