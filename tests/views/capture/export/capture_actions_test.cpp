/*
 * Runs the copy, quick-save and save-as actions against a FakeShell and a CaptureController on a
 * small patterned capture. The tests check statuses, whether the capture stays open, the shell
 * calls and their order and timing, the exported pixels and the file numbers used up. The fixture
 * loads the controller once; each open() then triggers a fresh capture, waits for the overlay and
 * for idleness, clears the recorded calls and drags out an area, so later call lists hold only
 * what the action sent. Actions finish asynchronously, so tests wait on settled() before checking
 * outcomes.
 */
#include "views/capture/export/capture_actions.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include "codec/data_url.h"
#include "fake_shell.h"
#include "shell_client/shell_client.h"
#include "views/capture/capture_controller.h"
#include "views/capture/export/file_names.h"
#include "views/common/analytics.h"
#include "views/common/local_store.h"
#include "views/common/store_keys.h"

namespace kb::views::capture {
namespace {

using views::testing::FakeShell;

// Returns a null image if the data URL does not decode; converting to RGB32 lets the result
// compare equal to pattern(), which is built in that format.
QImage decodedDataUrl(const std::string& dataUrl) {
    auto bytes = data_url::decode(dataUrl);
    QImage image;
    if (bytes) image.loadFromData(bytes->data(), int(bytes->size()), "PNG");
    return image.convertToFormat(QImage::Format_RGB32);
}

// A picture whose every pixel differs, so the exported area shows where it came from.
QImage pattern() {
    // Channels stay within 0–255, since x*4 reaches 252 and y*5 reaches 235; the pixel at (8,4) is
    // (32,20,128).
    QImage image(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) image.setPixel(x, y, qRgb(x * 4, y * 5, 128));
    return image;
}

class CaptureActionsTest : public ::testing::Test {
  public:
    // Members initialise in declaration order, so fake exists before client, and client and
    // controller exist before actions.
    CaptureActionsTest() : client(fake.bridge, "capture") {}

    // An open capture of the 64 x 48 pattern on a 64 x 48 stage, optionally with an area.
    void open(std::optional<Rect> area = Rect{8, 4, 16, 12}) {
        // Loading happens once per fixture; every later open() only triggers a new capture.
        if (!loaded_) {
            loaded_ = true;
            fake.image = views::testing::pngDataUrl(pattern());
            controller.setStageSize({64, 48});
            controller.load();
            ASSERT_TRUE(waitFor([&] { return controller.state().session.nativeCaptureAvailable; }));
        }
        // The calls are cleared before the trigger, so exactly one overlay-on call belongs to this
        // capture, and again after it, so tests see only the action's calls.
        fake.calls.clear();
        fake.trigger();
        ASSERT_TRUE(waitFor([&] {
            return fake.count("set_capture_overlay(true)") == 1 && !controller.state().session.busy;
        }));
        fake.calls.clear();
        // The area is dragged from its top-left to its bottom-right corner; std::nullopt leaves no
        // selection.
        if (area) {
            controller.pressStage({area->x, area->y});
            controller.movePointer({area->x + area->width, area->y + area->height});
            controller.releasePointer({area->x + area->width, area->y + area->height});
        }
    }
    // Processes Qt events while polling, and gives up after 3 seconds.
    bool waitFor(std::function<bool()> condition) { return QTest::qWaitFor(condition, 3000); }
    bool settled() {
        return waitFor([&] { return !controller.state().session.busy; });
    }
    const EditorState& state() { return controller.state(); }

    FakeShell fake;
    ShellClient client;
    NoAnalytics analytics;
    CaptureController controller{client, analytics};
    std::unique_ptr<LocalStore> store = LocalStore::inMemory();
    // The name callback reads the store only when it is called, so the sequence stays untouched
    // until a save asks for a name.
    CaptureActions actions{client, controller, [this] { return suggestFileName(*store); }};

  private:
    bool loaded_ = false;
};

TEST_F(CaptureActionsTest, eachOutcomeHasItsStatusAndOnlyTheSavesEndTheCapture) {
    enum class Act { Copy, QuickSave, SaveAs };
    struct Case {
        const char* what;
        Act act;
        std::function<void(FakeShell&)> arrange;
        std::string status;  // "Saved to " is followed by the path
        bool open;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"copy", Act::Copy, {}, "Image copied", true, {"copy_image_to_clipboard"}},
        {"copy refused",
         Act::Copy,
         [](FakeShell& f) { f.failWith("copy_image_to_clipboard", "xclip: no display"); },
         "Copy image failed",
         true,
         {"copy_image_to_clipboard"}},
        {"quick save",
         Act::QuickSave,
         {},
         "Saved to /home/user/Pictures/Kestrelbay/",
         false,
         {"set_capture_overlay(false)", "save_capture_quick"}},
        {"quick save refused",
         Act::QuickSave,
         [](FakeShell& f) { f.failWith("save_capture_quick", "Permission denied"); },
         "Quick save failed",
         false,
         {"set_capture_overlay(false)", "save_capture_quick"}},
        {"save as",
         Act::SaveAs,
         {},
         "Saved to /elsewhere/",
         false,
         {"set_capture_overlay(false)", "save_capture_to_disk"}},
        {"save as, dialog cancelled",
         Act::SaveAs,
         [](FakeShell& f) { f.dialogCancels = true; },
         "Save cancelled",
         false,
         {"set_capture_overlay(false)", "save_capture_to_disk"}},
        {"save as refused",
         Act::SaveAs,
         [](FakeShell& f) { f.failWith("save_capture_to_disk", "Disk full"); },
         "Save failed",
         false,
         {"set_capture_overlay(false)", "save_capture_to_disk"}},
        {"an overlay that will not go away is ignored",
         Act::QuickSave,
         [](FakeShell& f) { f.failWith("set_capture_overlay", "Capture window was not found"); },
         "Saved to /home/user/Pictures/Kestrelbay/",
         false,
         {"set_capture_overlay(false)", "save_capture_quick"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case restores success and a dialog that does not cancel before opening a new
        // capture.
        fake.succeedAgain();
        fake.dialogCancels = false;
        open();
        if (c.arrange) c.arrange(fake);
        switch (c.act) {
            case Act::Copy:
                actions.copyImage();
                break;
            case Act::QuickSave:
                actions.quickSave();
                break;
            case Act::SaveAs:
                actions.saveAs();
                break;
        }
        // busy is already set when the action call returns.
        EXPECT_TRUE(state().session.busy) << "busy from the start";
        ASSERT_TRUE(settled());
        // Only the status prefix is compared, because saves append the path.
        EXPECT_EQ(state().status.substr(0, c.status.size()), c.status);
        EXPECT_EQ(state().session.overlayActive, c.open);
        // Saves drop the captured image along with the overlay, even when they fail; a copy keeps
        // both.
        EXPECT_EQ(state().session.captureImage.has_value(), c.open);
        EXPECT_FALSE(state().session.busyAction);
        EXPECT_EQ(fake.names(), c.calls);
        // A capture still open is cancelled, so the next open() starts a fresh one.
        if (c.open) {
            controller.cancelCapture();
            ASSERT_TRUE(waitFor([&] { return !state().session.overlayActive; }));
        }
    }
}

TEST_F(CaptureActionsTest, aSaveSwitchesTheOverlayOffAndWaitsEightyMillisecondsFirst) {
    open();
    actions.quickSave();
    ASSERT_TRUE(settled());
    const auto* off = fake.find("set_capture_overlay");
    const auto* save = fake.find("save_capture_quick");
    ASSERT_TRUE(off && save);
    EXPECT_FALSE(off->args["enabled"].asBool());
    // The save call comes at least 80 ms after the answer to the overlay-off call.
    EXPECT_GE(save->atMs - off->answeredMs, 80);
}

TEST_F(CaptureActionsTest, anExportFailureIsTheStatusAndASaveStillClosesTheCapture) {
    open();
    // A 0 x 0 stage makes the export fail before anything reaches the shell.
    controller.setStageSize({0, 0});  // nothing to measure the selection against
    actions.copyImage();
    ASSERT_TRUE(settled());
    EXPECT_EQ(state().status, "No capture is ready");
    EXPECT_TRUE(state().session.overlayActive);
    EXPECT_TRUE(fake.names().empty()) << "nothing reaches the clipboard";

    // The save still switches the overlay off and closes the capture, but asks for no file name.
    actions.saveAs();
    ASSERT_TRUE(settled());
    EXPECT_EQ(state().status, "No capture is ready");
    EXPECT_FALSE(state().session.overlayActive);
    EXPECT_EQ(fake.names(), std::vector<std::string>{"set_capture_overlay(false)"});
    EXPECT_FALSE(store->get(keys::kFileSequence)) << "no name was made";
}

TEST_F(CaptureActionsTest, copyThenSaveGiveTheSamePixelsAndOnlySavesUseUpFileNumbers) {
    open(Rect{8, 4, 16, 12});
    actions.copyImage();
    ASSERT_TRUE(settled());
    EXPECT_FALSE(store->get(keys::kFileSequence)) << "copying uses no number";
    actions.quickSave();
    ASSERT_TRUE(settled());
    ASSERT_EQ(fake.saved.size(), 1u);
    // Copy and save produce the same data URL, and it decodes to the 16 x 12 block at (8,4),
    // because the 64 x 48 stage matches the picture pixel for pixel.
    EXPECT_EQ(fake.saved[0].dataUrl, fake.clipboard);
    const QImage copied = decodedDataUrl(fake.clipboard);
    EXPECT_EQ(copied, pattern().copy(8, 4, 16, 12));
    // The first save takes number 001, since the copy used none.
    EXPECT_TRUE(fake.saved[0].name.ends_with("_001.png")) << fake.saved[0].name;
}

TEST_F(CaptureActionsTest, aCancelledDialogUsesUpItsNumber) {
    open();
    fake.dialogCancels = true;
    actions.saveAs();
    ASSERT_TRUE(settled());
    EXPECT_EQ(state().status, "Save cancelled");
    EXPECT_FALSE(state().session.overlayActive) << "the capture cannot be resumed";

    fake.dialogCancels = false;
    fake.trigger();
    ASSERT_TRUE(waitFor([&] { return fake.count("set_capture_overlay(true)") == 1; }));
    ASSERT_TRUE(settled());
    actions.quickSave();
    ASSERT_TRUE(settled());
    ASSERT_EQ(fake.dialogNames.size(), 1u);
    // The cancelled dialog already took 001, so the next quick save gets 002.
    EXPECT_TRUE(fake.dialogNames[0].ends_with("_001.png")) << fake.dialogNames[0];
    ASSERT_EQ(fake.saved.size(), 1u);
    EXPECT_TRUE(fake.saved[0].name.ends_with("_002.png")) << fake.saved[0].name;
}

TEST_F(CaptureActionsTest, aZeroSizeSelectionSavesTheWholeDisplay) {
    open(std::nullopt);
    controller.pressStage({30, 30});
    controller.releasePointer({30, 30});
    ASSERT_TRUE(state().selection);
    EXPECT_EQ(state().selection->width, 0);
    actions.quickSave();
    ASSERT_TRUE(settled());
    ASSERT_EQ(fake.saved.size(), 1u);
    // The click leaves a 0 x 0 selection, so the whole 64 x 48 picture is exported.
    EXPECT_EQ(decodedDataUrl(fake.saved[0].dataUrl), pattern());
}

TEST_F(CaptureActionsTest, whileBusyASecondActionAndTheActionKeysAreIgnored) {
    open();
    actions.copyImage();
    // The busy action is recorded at once, so the quick save and the S key that follow are both
    // refused.
    EXPECT_EQ(state().session.busyAction, CaptureAction::Copy);
    actions.quickSave();
    EXPECT_FALSE(controller.pressKey({Key::S}, false)) << "S is not taken while busy";
    ASSERT_TRUE(settled());
    EXPECT_EQ(fake.names(), std::vector<std::string>{"copy_image_to_clipboard"});
    EXPECT_TRUE(state().session.overlayActive);
}

TEST_F(CaptureActionsTest, aCancelDuringAnActionClosesTheCaptureAndTheActionStillCompletes) {
    open();
    actions.copyImage();
    // Escape still closes the capture while busy; the copy carries on, and the clipboard gets the
    // selected block.
    EXPECT_TRUE(controller.pressKey({Key::Escape}, false)) << "Escape is taken while busy";
    ASSERT_TRUE(settled());
    ASSERT_TRUE(waitFor([&] { return !state().session.overlayActive; }));
    EXPECT_EQ(decodedDataUrl(fake.clipboard), pattern().copy(8, 4, 16, 12));
    EXPECT_FALSE(state().session.captureImage);

    fake.calls.clear();
    fake.trigger();
    ASSERT_TRUE(waitFor([&] { return fake.count("set_capture_overlay(true)") == 1; }));
    ASSERT_TRUE(settled());
    actions.quickSave();
    // Escape in the pause after the overlay went off, before the file is written.
    QTimer::singleShot(20, [&] { controller.pressKey({Key::Escape}, false); });
    ASSERT_TRUE(settled());
    // Two overlay-off calls are expected here, one from the save and one from the cancel.
    ASSERT_TRUE(waitFor([&] { return fake.count("set_capture_overlay(false)") == 2; }))
        << "the cancel switched the overlay off itself";
    // Waits past the 80 ms pause to confirm the file was still written exactly once.
    QTest::qWait(150);
    EXPECT_EQ(fake.saved.size(), 1u);
    EXPECT_FALSE(state().session.overlayActive);
    EXPECT_FALSE(state().session.busy);
}

TEST_F(CaptureActionsTest, theKeysRunTheActionsOnTheStateAtThatMoment) {
    open();
    // Keys act on the capture as it is at that moment: Ctrl+C copies and leaves the capture open,
    // so Ctrl+Shift+S can still save as.
    EXPECT_TRUE(controller.pressKey({Key::C, false, true}, false)) << "Ctrl+C copies";
    ASSERT_TRUE(settled());
    EXPECT_EQ(state().status, "Image copied");
    EXPECT_TRUE(controller.pressKey({Key::S, true, true}, false)) << "Ctrl+Shift+S saves as";
    ASSERT_TRUE(settled());
    EXPECT_EQ(fake.names(),
              (std::vector<std::string>{"copy_image_to_clipboard", "set_capture_overlay(false)",
                                        "save_capture_to_disk"}));
}

}  // namespace
}  // namespace kb::views::capture
