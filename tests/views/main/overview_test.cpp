// The Overview, the sidebar's status card, the header's version button and the
// Updates group, offscreen.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include "../common/view_fakes.h"
#include "kestrelbay/build_config.h"
#include "views/common/local_store.h"
#include "views/main/main_face.h"
#include "views/main/main_widgets.h"
#include "views/main/overview_section.h"
#include "views/main/settings_section.h"
#include "views/main/update_controls.h"

namespace kb::views {
namespace {

using testing::CloudRecorder;
using testing::NativeFakes;

// Copied to a std::string so expectations can join it to other strings with operator+.
const std::string kVersion(config::kVersion);

// The history operations as the Overview calls them, over a list the test sets.
class FakeUploads final : public main::RecentUploads {
  public:
    // The list that history() returns and that shownEntries() filters; set() replaces it.
    std::vector<UploadEntry> list;
    // Keyed by entry id; an id with no image makes thumbnail() return nullptr, which the Overview
    // shows as the placeholder.
    std::map<std::string, QImage> thumbnails;
    // Read through busy(); while true the Overview disables each row's delete button but keeps
    // remove enabled.
    bool isBusy = false;
    // One string per refresh, delete or remove call, in call order, for exact comparison.
    std::vector<std::string> calls;

    // Emits changed() because the Overview re-reads the list only on that signal; assigning list
    // or isBusy directly shows nothing until set() or a manual emit.
    void set(std::vector<UploadEntry> entries) {
        list = std::move(entries);
        emit changed();
    }
    const std::vector<UploadEntry>& history() const override { return list; }
    // Keeps entries, in order, whose title contains the search text; an empty search matches all.
    // The size check runs before each push, so at most four are returned: five entries with no
    // search give the first four.
    std::vector<UploadEntry> shownEntries(std::string_view search) const override {
        std::vector<UploadEntry> shown;
        for (const UploadEntry& e : list) {
            if (shown.size() == 4) break;
            if (search.empty() || e.title.find(search) != std::string::npos) shown.push_back(e);
        }
        return shown;
    }
    // Returns a pointer into the map, so it stays valid only until the map is changed.
    const QImage* thumbnail(const std::string& id) const override {
        auto it = thumbnails.find(id);
        return it == thumbnails.end() ? nullptr : &it->second;
    }
    bool busy() const override { return isBusy; }
    // Records the base URL and token exactly as given, separated by spaces, so a test can see
    // whether the token was trimmed.
    QCoro::Task<> refresh(Connection c) override {
        calls.push_back("refresh " + c.baseUrl + " " + c.token);
        co_return;
    }
    QCoro::Task<> deleteFromServer(std::string id) override {
        calls.push_back("delete " + id);
        co_return;
    }
    void removeFromDesktopHistory(const std::string& id) override {
        calls.push_back("remove " + id);
    }
};

// Entry n has id "shot-n", title "Capture n" and size 1536 * n bytes (n = 1 shows as "1.5 KB");
// its share link is null unless withLink is true.
UploadEntry entry(int n, bool withLink = true) {
    json::Value e =
        json::Value::object({{"id", "shot-" + std::to_string(n)},
                             {"title", "Capture " + std::to_string(n)},
                             {"fileSize", 1536 * n},
                             {"createdAt", "2026-03-0" + std::to_string(n) + "T10:15:00Z"},
                             {"shareUrl", nullptr}});
    if (withLink) e.set("shareUrl", "https://share.example.test/s/" + std::to_string(n));
    return *uploadEntryOf(std::move(e));
}

// Builds the face directly on a session and the fake history, shows it, and waits for it to be
// exposed and loaded before each test.
class OverviewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Registered before the face exists, so every copy action lands in copied instead of the
        // system clipboard and answers success.
        fakes.table.add(commands::kCopyTextToClipboard, {{"value", shell::ArgType::Text}},
                        [this](const shell::CommandArgs& args, const shell::CallContext&) {
                            copied.push_back(args.text("value"));
                            return CommandAnswer::success();
                        });
        face = std::make_unique<MainFace>(
            std::make_unique<ViewSession>(fakes.client("main"), *store, cloud.seams()), &uploads);
        face->resize(1100, 760);
        face->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(face.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return face->session().loaded(); }));
    }
    void TearDown() override {
        // The face is destroyed only after every recorded cloud call has finished.
        EXPECT_TRUE(QTest::qWaitFor([&] { return cloud.pending == 0; }, 5000));
        face.reset();
    }
    main::OverviewSection& overview() { return face->overview(); }
    ViewState& state() { return face->session().state(); }
    // Selecting all first makes the typed keys replace the field's text as a user would; typing an
    // empty string changes nothing, so callers clear the field themselves.
    void typeToken(const QString& text) {
        QLineEdit* field = face->settings().apiTokenField();
        field->selectAll();
        QTest::keyClicks(field, text);
    }
    // A release newer than the build, with an installer link, no value for the optional field, and
    // the given notes.
    static ReleaseInfo release(std::vector<std::string> notes) {
        return ReleaseInfo{"0.5.0", "https://kestrelbay.app/downloads/K.AppImage", std::nullopt,
                           std::move(notes)};
    }

    NativeFakes fakes;
    std::unique_ptr<LocalStore> store = LocalStore::inMemory();
    CloudRecorder cloud;
    FakeUploads uploads;
    std::vector<std::string> copied;
    std::unique_ptr<MainFace> face;
};

TEST_F(OverviewTest, theConnectionPanelFollowsTheTokenFieldBeforeSaving) {
    // With no token typed, the panel offers both connecting and account creation.
    EXPECT_EQ(overview().connectionHeading()->text(), "Ready for local capture");
    EXPECT_TRUE(overview().connectCloudButton()->isVisible());
    EXPECT_TRUE(overview().createAccountButton()->isVisible());

    // A token of only spaces must leave the panel in its local-capture state.
    typeToken("   ");
    EXPECT_EQ(overview().connectionHeading()->text(), "Ready for local capture")
        << "white space is no connection";
    typeToken("kb_live_1");
    EXPECT_EQ(overview().connectionHeading()->text(), "Cloud upload connected");
    EXPECT_EQ(overview().connectionText()->text(),
              "Kestrelbay can upload captures, create private links, and sync your screenshot "
              "history.");
    EXPECT_FALSE(overview().connectCloudButton()->isVisible());
    // The panel follows the unsaved field alone; the credential store is still empty.
    EXPECT_FALSE(fakes.credentials.secret()) << "nothing was saved";
}

TEST_F(OverviewTest, theEmptyBoxSaysWhyNothingIsShown) {
    struct Case {
        bool withEntries;
        const char* token;
        const char* search;
        const char* text;
    };
    // With a search typed, the search message wins whether or not a token is set; without one, the
    // message depends on the token.
    const Case cases[] = {
        {false, "", "",
         "No cloud uploads yet. Capture locally anytime, or connect cloud in "
         "Settings to create private links."},
        {false, "tok", "",
         "No uploads yet. Use the tray icon or hotkey to capture your first "
         "screenshot."},
        {true, "", "nothing like it", "No recent uploads match this search."},
        {true, "tok", "nothing like it", "No recent uploads match this search."},
    };
    for (const Case& c : cases) {
        uploads.set(c.withEntries ? std::vector<UploadEntry>{entry(1)}
                                  : std::vector<UploadEntry>{});
        typeToken(c.token);
        // typeToken("") types nothing and leaves the old text selected, so an empty token is
        // cleared explicitly.
        if (!*c.token) face->settings().apiTokenField()->clear();
        overview().searchField()->setText(c.search);
        EXPECT_TRUE(overview().rows().empty()) << c.text;
        EXPECT_TRUE(overview().emptyBox()->isVisible()) << c.text;
        EXPECT_EQ(overview().emptyBox()->text().toStdString(), c.text);
    }
    // The last case left one entry and a search matching none; clearing the search must bring its
    // row back.
    overview().searchField()->clear();
    EXPECT_EQ(overview().rows().size(), 1u);
    EXPECT_FALSE(overview().emptyBox()->isVisible());
}

TEST_F(OverviewTest, eachShownEntryOffersItsActionsNamedByTheirLabels) {
    // Entry 2 has no link; of five entries only four rows are made.
    uploads.set({entry(1), entry(2, false), entry(3), entry(4), entry(5)});
    ASSERT_EQ(overview().rows().size(), 4u) << "at most four";
    main::HistoryRow* linked = overview().rows()[0];
    main::HistoryRow* bare = overview().rows()[1];

    EXPECT_EQ(linked->titleButton()->text(), "Capture 1");
    // 1536 bytes for entry 1 read as "1.5 KB" before the date part.
    EXPECT_TRUE(linked->detailsLine()->text().startsWith("1.5 KB - "));
    ASSERT_TRUE(linked->linkButton());
    EXPECT_EQ(linked->linkButton()->text(), "https://share.example.test/s/1");
    ASSERT_TRUE(linked->openButton());
    EXPECT_EQ(linked->copyButton()->accessibleName(), "Copy link");
    EXPECT_FALSE(bare->openButton());
    EXPECT_FALSE(bare->linkButton());
    EXPECT_EQ(bare->copyButton()->accessibleName(), "Copy ID");
    // Each icon button's tooltip must equal its accessible name, so both describe the action.
    for (QPushButton* b : {linked->openButton(), linked->copyButton(), linked->deleteButton(),
                           linked->removeButton()})
        EXPECT_EQ(b->toolTip(), b->accessibleName());
    EXPECT_EQ(linked->deleteButton()->accessibleName(), "Delete from server");
    EXPECT_EQ(linked->removeButton()->accessibleName(), "Remove from desktop history");

    // A linkless row copies its ID and a linked row its link; copied keeps click order.
    QTest::mouseClick(bare->copyButton(), Qt::LeftButton);
    QTest::mouseClick(overview().rows()[0]->copyButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return copied.size() == 2; }, 5000));
    EXPECT_EQ(copied, (std::vector<std::string>{"shot-2", "https://share.example.test/s/1"}));

    QTest::mouseClick(overview().rows()[0]->openButton(), Qt::LeftButton);
    // Clicking the title of a row without a link must open nothing, so only two URLs are expected.
    QTest::mouseClick(overview().rows()[1]->titleButton(), Qt::LeftButton);  // no link: nothing
    QTest::mouseClick(overview().rows()[2]->titleButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fakes.openedUrls.size() == 2; }, 5000));
    EXPECT_EQ(fakes.openedUrls, (std::vector<std::string>{"https://share.example.test/s/1",
                                                          "https://share.example.test/s/3"}));

    // Row 3 shows entry 4; the fake records on the call itself, so the check needs no wait.
    QTest::mouseClick(overview().rows()[3]->deleteButton(), Qt::LeftButton);
    QTest::mouseClick(overview().rows()[3]->removeButton(), Qt::LeftButton);
    EXPECT_EQ(uploads.calls, (std::vector<std::string>{"delete shot-4", "remove shot-4"}));

    // isBusy alone sends no signal; set() with the same list re-emits changed() so the rows read
    // busy() again.
    uploads.isBusy = true;
    uploads.set(uploads.list);
    EXPECT_FALSE(overview().rows()[0]->deleteButton()->isEnabled());
    EXPECT_TRUE(overview().rows()[0]->removeButton()->isEnabled());
}

TEST_F(OverviewTest, refreshUsesTheWorkingSettingsAsTyped) {
    // A trailing "/api/" is dropped from the base, while the token keeps its spaces: the expected
    // string has the separator plus the token's leading space.
    face->settings().apiUrlField()->setText("https://files.example.test/api/");
    typeToken(" typed ");
    QTest::mouseClick(overview().refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !uploads.calls.empty(); }, 5000));
    EXPECT_EQ(uploads.calls[0], "refresh https://files.example.test  typed ");
}

TEST_F(OverviewTest, aThumbnailCoversItsBoxAndAMissingOneShowsThePlaceholder) {
    // Columns 0 to 99 are blue, the rest red. Scaled to the box's 48 pixel height the image is 288
    // wide; the 72 wide centre starts at 108, source column 112.5, past the blue band.
    QImage wide(300, 50, QImage::Format_RGB32);
    wide.fill(Qt::red);
    for (int x = 0; x < 100; ++x)
        for (int y = 0; y < 50; ++y) wide.setPixel(x, y, qRgb(0, 0, 255));
    uploads.thumbnails["shot-1"] = wide;
    uploads.set({entry(1), entry(2)});
    QLabel* box = overview().rows()[0]->thumbnailBox();
    EXPECT_EQ(box->size(), QSize(72, 48));
    const QImage shown = box->pixmap().toImage();
    // The pixmap is made at the screen's device pixel ratio, so its size is the box size times
    // that ratio.
    ASSERT_EQ(shown.size(), QSize(72, 48) * box->devicePixelRatioF());
    // Scaled to the box's height, centred: the middle third (red) fills it.
    EXPECT_EQ(shown.pixelColor(0, 24), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(shown.width() - 1, 24), QColor(Qt::red));
    // The "loaded" property tells a real thumbnail from the placeholder.
    EXPECT_TRUE(box->property("loaded").toBool());
    EXPECT_FALSE(overview().rows()[1]->thumbnailBox()->property("loaded").toBool());
}

TEST_F(OverviewTest, rowsAreMadeAgainOnlyWhenWhatTheyShowChanges) {
    uploads.set({entry(1), entry(2), entry(3), entry(4), entry(5)});
    QPointer<main::HistoryRow> first = overview().rows()[0];
    QImage thumb(32, 18, QImage::Format_RGB32);
    thumb.fill(Qt::red);
    // A thumbnail for an entry that is not shown changes no row, so the QPointer must still point
    // at the first row.
    uploads.thumbnails["shot-5"] = thumb;  // the fifth entry is not shown
    emit uploads.changed();
    EXPECT_TRUE(first) << "the shown rows stay";

    uploads.thumbnails["shot-1"] = thumb;
    emit uploads.changed();
    // QPointer turns null once the row is deleted, proving the rows were made again.
    EXPECT_FALSE(first) << "a shown entry's thumbnail makes them again";
    ASSERT_EQ(overview().rows().size(), 4u);
    EXPECT_TRUE(overview().rows()[0]->thumbnailBox()->property("loaded").toBool());
}

TEST_F(OverviewTest, aOneBitPaletteThumbnailKeepsItsColourWhenScaled) {
    QImage mono(320, 180, QImage::Format_Mono);
    // Both palette entries hold the same colour, so every scaled pixel must keep it, whatever
    // value a pixel had.
    mono.setColorTable({qRgb(0x7c, 0x3a, 0xed), qRgb(0x7c, 0x3a, 0xed)});
    mono.fill(0);
    uploads.thumbnails["shot-1"] = mono;
    uploads.set({entry(1)});
    const QImage shown = overview().rows()[0]->thumbnailBox()->pixmap().toImage();
    for (QPoint at : {QPoint(0, 0), QPoint(1, 0), QPoint(shown.width() / 2, shown.height() / 2)})
        EXPECT_EQ(shown.pixelColor(at), QColor(0x7c, 0x3a, 0xed)) << at.x() << "," << at.y();
}

TEST_F(OverviewTest, aKnownNewerReleaseShowsInTheSidebarTheUpdatePanelAndTheUpdatesGroup) {
    EXPECT_FALSE(overview().updatePanel()->isVisible());
    // With no newer release the sidebar, header and Updates group show only the current version.
    EXPECT_EQ(face->statusCard().line(), "You're up to date");
    EXPECT_EQ(face->updatesGroup().line().toStdString(), "Kestrelbay v" + kVersion);
    EXPECT_TRUE(face->updatesGroup().installButton()->isHidden());

    // Only the first note appears in the panel and the Updates group.
    state().setNewerRelease(release({"Faster uploads", "Later note"}));
    EXPECT_TRUE(overview().updatePanel()->isVisible());
    EXPECT_EQ(overview().updateHeading()->text(), "Update v0.5.0 available");
    EXPECT_EQ(overview().updateNote()->text(), "Faster uploads");
    EXPECT_EQ(face->statusCard().line(), "Update v0.5.0 ready");
    EXPECT_EQ(face->updatesGroup().line(), "v0.5.0 is available: Faster uploads");
    EXPECT_FALSE(face->updatesGroup().installButton()->isHidden());

    // With no notes, both places fall back to fixed text.
    state().setNewerRelease(release({}));
    EXPECT_EQ(overview().updateNote()->text(), "Download the newest Kestrelbay installer.");
    EXPECT_EQ(face->updatesGroup().line(), "v0.5.0 is available: new installer ready");

    // While installing, both install buttons are disabled and the progress line appears; it hides
    // again when installing ends.
    state().setInstalling(true);
    EXPECT_FALSE(overview().installButton()->isEnabled());
    EXPECT_FALSE(face->updatesGroup().installButton()->isEnabled());
    EXPECT_TRUE(overview().updateProgress()->isVisible());
    state().setUpdateProgress(1048576, 4194304);
    EXPECT_EQ(overview().updateProgress()->text(), "1.0 MB of 4.0 MB");
    state().setInstalling(false);
    EXPECT_TRUE(overview().installButton()->isEnabled());
    EXPECT_FALSE(overview().updateProgress()->isVisible());

    // Clearing the release hides the panel and the Updates group's install button again.
    state().setNewerRelease(std::nullopt);
    EXPECT_FALSE(overview().updatePanel()->isVisible());
    EXPECT_TRUE(face->updatesGroup().installButton()->isHidden());
}

TEST_F(OverviewTest, inAPackageInstallTheInstallButtonsOpenTheDownloadPageAndSaySo) {
    // A second face, on the same store and fakes, whose session reports a package-manager install;
    // the fixture's face is its self-updating counterpart.
    auto session = std::make_unique<ViewSession>(fakes.client("main"), *store, cloud.seams());
    session->setUpdateRoute(UpdateRoute::PackageManager);
    MainFace packaged(std::move(session), &uploads);
    packaged.resize(1100, 760);
    packaged.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&packaged));
    ASSERT_TRUE(QTest::qWaitFor([&] { return packaged.session().loaded(); }));
    packaged.session().state().setNewerRelease(release({}));
    // The fixture's face gets the same release so the tooltips of both routes can be compared.
    state().setNewerRelease(release({}));

    EXPECT_EQ(packaged.overview().installButton()->text(), "Install update");
    EXPECT_EQ(packaged.overview().installButton()->toolTip(), main::kPackageInstallTip);
    EXPECT_EQ(packaged.updatesGroup().installButton()->toolTip(), main::kPackageInstallTip);
    EXPECT_EQ(overview().installButton()->toolTip(), "Install update")
        << "a copy that updates itself keeps the label as its tooltip";

    // In this route the button opens the download page and reports that in the status, without
    // ever entering the installing state.
    QTest::mouseClick(packaged.overview().installButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return packaged.session().state().status() ==
               "Opened the download page: your system's package manager updates Kestrelbay";
    }));
    EXPECT_EQ(fakes.openedUrls, (std::vector<std::string>{std::string(config::kDownloadPageUrl)}));
    EXPECT_FALSE(packaged.session().state().installing());
    EXPECT_TRUE(packaged.overview().installButton()->isEnabled());
    // The fixture's teardown runs only after this local face is gone, so its pending calls are
    // awaited here.
    EXPECT_TRUE(QTest::qWaitFor([&] { return cloud.pending == 0; }, 5000));
}

TEST_F(OverviewTest, theCheckButtonsRunAnAnnouncedCheckFromTheWorkingBase) {
    // The trailing slash is dropped from the base; clearing the log first makes the count cover
    // only the three clicks below.
    face->settings().apiUrlField()->setText("https://files.example.test/");
    cloud.log.clear();
    QTest::mouseClick(face->statusCard().checkButton(), Qt::LeftButton);
    QTest::mouseClick(face->versionButton(), Qt::LeftButton);
    // The Updates group belongs to the Settings section, so that section is shown before its check
    // button is clicked.
    face->showSection(MainFace::Section::Settings);
    QTest::mouseClick(face->updatesGroup().checkButton(), Qt::LeftButton);
    EXPECT_EQ(cloud.count("+check https://files.example.test announced"), 3);
    EXPECT_EQ(face->versionButton()->text().toStdString(), "v" + kVersion);

    QTest::mouseClick(face->updatesGroup().historyButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fakes.openedUrls.empty(); }, 5000));
    EXPECT_EQ(fakes.openedUrls.back(), std::string(config::kChangelogUrl));
}

TEST_F(OverviewTest, connectCloudGoesToSettingsAndAutoStartTogglesLaunchAtLogin) {
    // Waits until the loaded launch-at-login flag has checked the box, so the click below turns it
    // off.
    ASSERT_TRUE(QTest::qWaitFor([&] { return overview().autoStartBox()->isChecked(); }, 5000));
    QTest::mouseClick(overview().autoStartBox(), Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return state().status() == "Launch at login disabled"; }, 5000));
    // Both boxes show one flag, so the Settings box follows the Overview's click.
    EXPECT_FALSE(face->settings().launchAtLoginBox()->isChecked()) << "one flag, two boxes";

    QTest::mouseClick(overview().connectCloudButton(), Qt::LeftButton);
    EXPECT_EQ(face->section(), MainFace::Section::Settings);
}

TEST_F(OverviewTest, aNarrowViewStacksTheSearchAndPutsEachEntrysButtonsOnTheirOwnRow) {
    uploads.set({entry(1)});
    // At 700 wide the face goes compact: the thumbnail narrows to 64, each row's buttons drop
    // below the thumbnail, and refresh moves under the search field at its width.
    face->resize(700, 900);
    ASSERT_TRUE(QTest::qWaitFor([&] { return face->compact(); }));
    main::HistoryRow* row = overview().rows()[0];
    EXPECT_EQ(row->thumbnailBox()->width(), 64);
    // Compares the copy button's top with the thumbnail's bottom in row coordinates; it is polled
    // because the layout may settle after the resize.
    const auto buttonsBelow = [&] {
        return row->copyButton()->mapTo(row, QPoint()).y() >=
               row->thumbnailBox()->mapTo(row, QPoint()).y() + row->thumbnailBox()->height();
    };
    EXPECT_TRUE(QTest::qWaitFor(buttonsBelow, 2000)) << "the buttons take a row of their own";
    EXPECT_GT(overview().refreshButton()->mapTo(face.get(), QPoint()).y(),
              overview().searchField()->mapTo(face.get(), QPoint()).y());
    EXPECT_EQ(overview().refreshButton()->width(), overview().searchField()->width());
}

// From the window's minimum size up nothing is cut off at the side: every control lies
// inside what the window, or the scrolled area, shows.
TEST_F(OverviewTest, everyControlFitsTheWidthFromTheMinimumSizeUp) {
    // Linked and linkless rows plus an update panel with a note, so the widest content of both
    // sections is laid out.
    uploads.set({entry(1), entry(2, false), entry(3), entry(4)});
    state().setNewerRelease(release({"Faster uploads and a new capture bar."}));
    for (QSize size : {QSize(860, 620), QSize(1100, 760), QSize(1920, 1080)}) {
        for (MainFace::Section section :
             {MainFace::Section::Overview, MainFace::Section::Settings}) {
            SCOPED_TRACE(QString("%1x%2 %3")
                             .arg(size.width())
                             .arg(size.height())
                             .arg(section == MainFace::Section::Overview ? "overview" : "settings")
                             .toStdString());
            face->resize(size);
            face->showSection(section);
            // Lets pending layout passes run after the resize and section change before positions
            // are read.
            QTest::qWait(50);
            QWidget* scrolled = face->scrollArea()->widget();
            const QWidget* viewport = face->scrollArea()->viewport();
            // Right edge of the scroll area's viewport in face coordinates; controls inside the
            // scrolled widget must end there, others at the face's width.
            const int scrolledRight = viewport->mapTo(face.get(), QPoint(viewport->width(), 0)).x();
            for (QWidget* w : face->findChildren<QWidget*>()) {
                const bool control = qobject_cast<QAbstractButton*>(w) ||
                                     qobject_cast<QLineEdit*>(w) || qobject_cast<QLabel*>(w);
                // Only visible buttons, line edits and labels of nonzero width are checked.
                if (!control || !w->isVisibleTo(face.get()) || w->width() == 0) continue;
                const int right = w->mapTo(face.get(), QPoint(w->width(), 0)).x();
                const int limit = scrolled->isAncestorOf(w) ? scrolledRight : face->width();
                EXPECT_LE(right, limit)
                    << w->metaObject()->className() << " " << w->objectName().toStdString() << " "
                    << w->accessibleName().toStdString();
                EXPECT_GE(w->mapTo(face.get(), QPoint()).x(), 0);
            }
        }
    }
}

TEST_F(OverviewTest, aLongTitleLinkAndLineEndInAnEllipsisAndStayWholeForScreenReaders) {
    // 200 extra characters make both texts far wider than their row at the minimum window size.
    const std::string title = "A title far too long for its row " + std::string(200, 'x');
    const std::string link = "https://share.example.test/s/" + std::string(200, 'y');
    UploadEntry e = entry(1);
    e.title = title;
    e.shareUrl = link;
    uploads.set({e});
    face->resize(860, 620);
    QTest::qWait(50);
    main::HistoryRow* row = overview().rows()[0];
    // U+2026 is the single-character horizontal ellipsis that elided text must end with.
    const QChar ellipsis(0x2026);
    // The rows must use the eliding widgets; a failed dynamic_cast gives null and stops the test
    // at the assert.
    auto* titleButton = dynamic_cast<main::ElidedButton*>(row->titleButton());
    auto* linkButton = dynamic_cast<main::ElidedButton*>(row->linkButton());
    auto* details = dynamic_cast<main::ElidedLabel*>(row->detailsLine());
    ASSERT_TRUE(titleButton && linkButton && details);
    EXPECT_TRUE(titleButton->shownText().endsWith(ellipsis));
    EXPECT_TRUE(linkButton->shownText().endsWith(ellipsis));
    // The shown text is cut but the accessible name and text keep the whole string.
    EXPECT_EQ(titleButton->accessibleName().toStdString(), title);
    EXPECT_EQ(linkButton->text().toStdString(), link);
    face->resize(1920, 1080);
    // Setting a new list makes the rows again, so the short title is read from a fresh row at the
    // widest size.
    uploads.set({entry(2)});
    QTest::qWait(50);
    auto* shortTitle = dynamic_cast<main::ElidedButton*>(overview().rows()[0]->titleButton());
    ASSERT_TRUE(shortTitle);
    EXPECT_EQ(shortTitle->shownText(), "Capture 2") << "a title that fits is shown whole";
}

// Pictures of the Overview for looking at, written where the build keeps artifacts.
TEST_F(OverviewTest, picturesOfTheOverviewAreWrittenForReview) {
    // Runs only when the variable names a folder, created if missing.
    const QString folder = qEnvironmentVariable("KB_ARTIFACTS");
    if (folder.isEmpty()) GTEST_SKIP() << "KB_ARTIFACTS is not set";
    ASSERT_TRUE(QDir().mkpath(folder));
    for (QSize size : {QSize(1100, 900), QSize(700, 1300)}) {
        const QString suffix = QString("%1x%2").arg(size.width()).arg(size.height());
        face->resize(size);
        // Not-connected state: token cleared, no entries and no release.
        typeToken("");
        face->settings().apiTokenField()->clear();
        uploads.set({});
        state().setNewerRelease(std::nullopt);
        QTest::qWait(100);
        EXPECT_TRUE(face->grab().save(folder + "/overview-" + suffix + "-not-connected.png"));

        // Connected state: a token, five entries with one linkless and two with thumbnails, and an
        // update with a note.
        typeToken("kb_live_1");
        QImage thumb(320, 180, QImage::Format_RGB32);
        thumb.fill(QColor(0x33, 0x66, 0x99));
        uploads.thumbnails["shot-1"] = thumb;
        uploads.thumbnails["shot-3"] = thumb;
        uploads.set({entry(1), entry(2, false), entry(3), entry(4), entry(5)});
        state().setNewerRelease(release({"Faster uploads and a new capture bar."}));
        QTest::qWait(100);
        EXPECT_TRUE(face->grab().save(folder + "/overview-" + suffix + "-connected.png"));
        face->showSection(MainFace::Section::Settings);
        QTest::qWait(50);
        QScrollBar* bar = face->scrollArea()->verticalScrollBar();
        // Scrolls to the end of Settings, where the Updates group sits, before the grab.
        bar->setValue(bar->maximum());
        QTest::qWait(50);
        EXPECT_TRUE(face->grab().save(folder + "/settings-" + suffix + "-updates.png"));
        // Scroll and section are reset so the next size starts from the same state.
        bar->setValue(0);
        face->showSection(MainFace::Section::Overview);
    }
}

}  // namespace
}  // namespace kb::views
