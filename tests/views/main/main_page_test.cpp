/*
 * Tests that the main window's page runs its session load as soon as it is made but holds no face,
 * then builds the face once, either on first show or when the open-settings event arrives. The
 * fixture puts an API URL in an in-memory store and a saved token in the fake credentials, builds
 * the page on a session wired to the fakes and a cloud recorder, and waits for the load. Events
 * sent to the "main" window while no face exists must still appear once the face is built.
 * Teardown waits until the recorder shows no cloud call pending.
 */
#include "views/main/main_page.h"

#include <gtest/gtest.h>

#include <QProgressBar>
#include <QTest>

#include "../common/view_fakes.h"
#include "views/common/local_store.h"
#include "views/common/store_keys.h"
#include "views/main/main_face.h"
#include "views/main/overview_section.h"
#include "views/main/settings_section.h"

namespace kb::views {
namespace {

using testing::CloudRecorder;
using testing::NativeFakes;

// The main window's page as the program holds it: loaded at start, its face built late.
class MainPageTest : public ::testing::Test {
  protected:
    // The URL and token are set before the page is made because the load reads them; the first
    // test expects exactly one refresh built from both.
    void SetUp() override {
        (void)store->set(keys::kApiUrl, "https://files.example.test");
        fakes.credentials.secret() = "kb_live_saved";
        page = std::make_unique<MainPage>(
            std::make_unique<ViewSession>(fakes.client("main"), *store, cloud.seams()));
        page->resize(1100, 760);
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->session().loaded(); }));
    }

    void TearDown() override {
        // Waiting here keeps a recorded cloud call from still running when the page and recorder
        // are destroyed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return cloud.pending == 0; }, 5000));
    }

    void emitToMain(const char* event, json::Value payload = nullptr) {
        (void)fakes.events.emitTo("main", event, std::move(payload));
    }

    NativeFakes fakes;
    std::unique_ptr<LocalStore> store = LocalStore::inMemory();
    CloudRecorder cloud;
    std::unique_ptr<MainPage> page;
};

TEST_F(MainPageTest, loadsWithoutAFaceAndBuildsItOnFirstShowFromTheLoadedState) {
    EXPECT_FALSE(page->faceBuilt()) << "a program in the tray holds no face";
    EXPECT_EQ(cloud.count("+refresh https://files.example.test kb_live_saved"), 1)
        << "the load ran all the same";
    // Sent while no face exists: 1048576 of 4194304 bytes must later read "1.0 MB of 4.0 MB" on
    // the built face.
    emitToMain("kestrelbay://update-progress",
               json::Value::object({{"received", 1048576}, {"total", 4194304}}));

    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    ASSERT_TRUE(page->faceBuilt());
    MainFace& face = page->face();
    EXPECT_TRUE(face.isVisible());
    EXPECT_EQ(face.geometry(), page->rect()) << "the face fills the window";
    EXPECT_EQ(face.settings().apiUrlField()->text(), "https://files.example.test");
    EXPECT_EQ(face.settings().tokenLine(), "Token: Connected");
    EXPECT_EQ(face.overview().updateProgress()->text(), "1.0 MB of 4.0 MB")
        << "progress that came while hidden";
    // The window-name property belongs on the page, so the face must not carry its own copy.
    EXPECT_EQ(face.property("kestrelbayWindow").toString(), QString())
        << "the page is the view's page";
    EXPECT_EQ(page->property("kestrelbayWindow").toString(), "main");

    // Hiding and showing again must reuse the face, not build a second one.
    page->hide();
    page->show();
    EXPECT_EQ(&page->face(), &face) << "built once";
}

TEST_F(MainPageTest, theTraysConnectionSettingsOpensSettingsBeforeTheFaceExists) {
    emitToMain("kestrelbay://open-settings");
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->faceBuilt(); }));
    EXPECT_EQ(page->face().section(), MainFace::Section::Settings);
    EXPECT_EQ(page->face().statusText(), "Connection settings");
}

}  // namespace
}  // namespace kb::views
