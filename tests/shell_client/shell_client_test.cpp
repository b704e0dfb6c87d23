/*
 * Tests ShellClient's typed calls end to end through a ShellBridge, against the command table that
 * shell::registerCommands fills. Every service is faked, so each effect can be checked on the
 * fakes. answerOf runs the Qt event loop until a coroutine task finishes, while
 * dataUrlOfPlainCapture and twoCalls use the untyped invoke path. The cases cover displays and
 * capture, saving through a dialog, clipboard and link launching, launch-at-login, API token
 * storage, window messages, event listening, and what calls still waiting get when the bridge is
 * destroyed.
 */
#include "shell_client/shell_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoroTask>
#include <QTest>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "codec/data_url.h"
#include "services/fakes/fake_credential_store.h"
#include "services/fakes/fake_display_source.h"
#include "services/fakes/fake_login_item_store.h"
#include "services/fakes/fake_process_launcher.h"
#include "services/fakes/fake_save_dialog.h"
#include "shell/command_table.h"
#include "shell/event_bus.h"
#include "shell/fakes/fake_window_control.h"
#include "shell/shell_bridge.h"
#include "shell/shell_commands.h"

namespace kb {
namespace {

using ::testing::Contains;
using ::testing::StartsWith;

// Runs the event loop until the call is answered (QCoro::waitFor needs a default value).
template <class T>
T answerOf(QCoro::Task<T> task) {
    // The holder is shared so it stays alive if the coroutine finishes after this function has
    // already returned on timeout.
    auto answer = std::make_shared<std::optional<T>>();
    // The lambda has no captures and takes its arguments by value, so the task and the holder live
    // in the coroutine frame, not in the lambda object that dies at the end of this statement.
    [](QCoro::Task<T> call, std::shared_ptr<std::optional<T>> out) -> QCoro::Task<> {
        out->emplace(co_await std::move(call));
    }(std::move(task), answer);
    // On timeout it returns a failure, so T must accept a fail(...) value.
    if (!QTest::qWaitFor([&] { return answer->has_value(); }, 5000))
        return fail("No answer within 5 s");
    return std::move(**answer);
}

// capture_display as a caller that sees only JSON makes it.
QCoro::Task<Result<std::string>> dataUrlOfPlainCapture(ShellClient& shell, int displayIndex) {
    json::Value args = json::Value::object({{"displayIndex", displayIndex}});
    CommandAnswer answer = co_await shell.invoke("capture_display", std::move(args));
    // A failed command's error text becomes the Result's error.
    if (!answer.ok) co_return fail(answer.error);
    co_return answer.value["dataUrl"].asString();
}

// The typed calls against the shell's own command table, with every seam faked: a
// wrong command or argument name on either side shows here.
class ShellClientTest : public ::testing::Test {
  protected:
    // Two fake monitors: index 0 is 64x48 at the origin, and index 1 is 32x24 to its right; the
    // listing test expects them to be named Display 1 and Display 2.
    ShellClientTest()
        : displays({services::FakeMonitor::pattern({0, 0, 64, 48}, 1),
                    services::FakeMonitor::pattern({64, 0, 32, 24}, 2)}),
          saveDialog(savePath()),
          loginItems("/opt/kestrelbay/kestrelbay"),
          bridge(table, events) {
        // Both windows are registered before registerCommands runs.
        capture = &windows.add("capture");
        notify = &windows.add("notify");
        shell::CommandServices services;
        services.displays = &displays;
        services.windows = &windows;
        services.launcher = &launcher;
        services.saveDialog = &saveDialog;
        services.loginItems = &loginItems;
        services.credentials = &credentials;
        shell::registerCommands(table, services);
    }
    // Removes the file the save test writes; a missing file is not an error here.
    ~ShellClientTest() override { std::filesystem::remove(savePath()); }

    static std::filesystem::path savePath() {
        return std::filesystem::temp_directory_path() /
               ("kb-shell-client-test-" + std::to_string(::getpid()) + ".png");
    }

    services::FakeDisplaySource displays;
    services::FakeProcessLauncher launcher;
    services::FakeSaveDialog saveDialog;
    services::FakeLoginItemStore loginItems;
    services::FakeCredentialStore credentials;
    shell::FakeWindowRegistry windows;
    shell::FakeWindowControl* capture = nullptr;
    shell::FakeWindowControl* notify = nullptr;
    shell::CommandTable table;
    shell::EventBus events;
    // Members are built in declaration order, so the fakes, table and event bus exist before the
    // bridge and client that use them, and are destroyed after them.
    shell::ShellBridge bridge;
    ShellClient client{bridge, "main"};
};

TEST_F(ShellClientTest, ListsAndCapturesTheDisplaysOfTheSource) {
    auto list = answerOf(client.listDisplays());
    ASSERT_TRUE(list.ok()) << list.error();
    EXPECT_EQ(*list,
              (std::vector<DisplayInfo>{{0, "Display 1", 64, 48}, {1, "Display 2", 32, 24}}));

    auto captured = answerOf(client.captureDisplay(1));
    ASSERT_TRUE(captured.ok()) << captured.error();
    // Display indices start at 0, although the names count from 1.
    EXPECT_EQ(captured->displayIndex, 1u);
    EXPECT_EQ(captured->width, 32u);
    EXPECT_EQ(captured->height, 24u);
    // Inside the process the frame comes as it is, without a PNG round trip.
    EXPECT_TRUE(captured->dataUrl.empty());
    ASSERT_TRUE(captured->frame.has_value());
    const ImageView& image = captured->frame->image;
    ASSERT_EQ(image.width, 32u);
    ASSERT_EQ(image.height, 24u);
    ASSERT_EQ(image.format, PixelFormat::Bgrx8);
    const std::vector<std::uint8_t> expected = displays.monitors()[1].rgba();
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            // The frame is Bgrx8 with a row stride, while the fake's pixels are packed RGBA with
            // width*4 bytes per row. The check reads bytes 2,1,0 against 0,1,2 and ignores the
            // fourth byte. For pixel (3,2), got is at 2*stride+12 and want is at (2*32+3)*4=268.
            const std::uint8_t* got = image.data + y * image.stride + x * 4;
            const std::uint8_t* want = expected.data() + (std::size_t{y} * image.width + x) * 4;
            ASSERT_EQ((std::array{got[2], got[1], got[0]}), (std::array{want[0], want[1], want[2]}))
                << x << "," << y;
        }
    }

    // A plain JSON call of the same command gets the data URL of the same pixels.
    auto asJson = answerOf(dataUrlOfPlainCapture(client, 1));
    ASSERT_TRUE(asJson.ok()) << asJson.error();
    // The JSON path must give the same data URL as encoding the in-process frame.
    EXPECT_EQ(*asJson, *data_url::encodeImage(image));
}

TEST_F(ShellClientTest, AFailedCommandCarriesItsErrorString) {
    // The fake's failure text must reach the caller unchanged.
    displays.failCapture("the X server went away");
    auto captured = answerOf(client.captureDisplay(0));
    ASSERT_FALSE(captured.ok());
    EXPECT_EQ(captured.error(), "the X server went away");

    // A quick save of no image fails before it touches a folder.
    auto quick = answerOf(client.saveCaptureQuick("not a data URL", "a.png"));
    ASSERT_FALSE(quick.ok());
    EXPECT_EQ(quick.error(), "Invalid image data");
}

TEST_F(ShellClientTest, SavesThroughTheDialogOrHearsThatItWasCancelled) {
    const std::string png = data_url::encodePng(std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'});
    auto saved = answerOf(client.saveCaptureToDisk(png, "Kestrelbay capture.png"));
    ASSERT_TRUE(saved.ok()) << saved.error();
    ASSERT_TRUE(saved->has_value());
    // The fake dialog answers with the path it was built with, and the decoded bytes are written
    // there exactly.
    EXPECT_EQ((*saved)->path, savePath().string());
    std::ifstream file(savePath(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "\x89PNG");
    ASSERT_EQ(saveDialog.requests().size(), 1u);
    EXPECT_EQ(saveDialog.requests()[0].fileName, "Kestrelbay capture.png");

    // A dialog that answers no path acts as a cancel. Registering the native commands again with
    // it makes the next save use it.
    services::FakeSaveDialog cancelling(std::nullopt);
    shell::CommandServices services;
    services.saveDialog = &cancelling;
    shell::registerNativeCommands(table, services);
    auto cancelled = answerOf(client.saveCaptureToDisk(png, "a.png"));
    ASSERT_TRUE(cancelled.ok()) << cancelled.error();
    // A cancel is a success with no value, not an error.
    EXPECT_FALSE(cancelled->has_value());
}

TEST_F(ShellClientTest, CopiesTextAndImagesAndOpensLinksThroughTheLauncher) {
    ASSERT_TRUE(answerOf(client.copyTextToClipboard("https://kestrelbay.app/s/1")).ok());
    ASSERT_EQ(launcher.launches().size(), 1u);
    // Copying text goes through the launcher, which gets the text as its input.
    EXPECT_EQ(launcher.launches()[0].input, "https://kestrelbay.app/s/1");

    const std::string png = data_url::encodePng(std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'});
    ASSERT_TRUE(answerOf(client.copyImageToClipboard(png)).ok());
    ASSERT_EQ(launcher.launches().size(), 2u);

    ASSERT_TRUE(answerOf(client.openExternalUrl("https://kestrelbay.app/changelog")).ok());
    ASSERT_EQ(launcher.launches().size(), 3u);
    // The link is launched detached, with the URL among the arguments.
    EXPECT_TRUE(launcher.launches()[2].detached);
    EXPECT_THAT(launcher.launches()[2].call.arguments,
                Contains("https://kestrelbay.app/changelog"));

    // A file URL is refused before any launch, so the count stays at 3.
    EXPECT_FALSE(answerOf(client.openExternalUrl("file:///etc/passwd")).ok());
    EXPECT_EQ(launcher.launches().size(), 3u);
}

TEST_F(ShellClientTest, SwitchesLaunchAtLoginAndReadsItBack) {
    auto before = answerOf(client.getLaunchAtLogin());
    ASSERT_TRUE(before.ok()) << before.error();
    EXPECT_FALSE(*before);
    auto set = answerOf(client.setLaunchAtLogin(true));
    ASSERT_TRUE(set.ok()) << set.error();
    // Setting the value answers the new state.
    EXPECT_TRUE(*set);
    auto after = answerOf(client.getLaunchAtLogin());
    ASSERT_TRUE(after.ok()) << after.error();
    EXPECT_TRUE(*after);
}

TEST_F(ShellClientTest, KeepsReadsAndClearsTheApiToken) {
    auto none = answerOf(client.getApiToken());
    ASSERT_TRUE(none.ok()) << none.error();
    // No stored token is a success with an empty optional.
    EXPECT_FALSE(none->has_value());

    ASSERT_TRUE(answerOf(client.setApiToken("kb_secret")).ok());
    EXPECT_EQ(credentials.secret(), "kb_secret");
    auto token = answerOf(client.getApiToken());
    ASSERT_TRUE(token.ok()) << token.error();
    EXPECT_EQ(*token, "kb_secret");

    ASSERT_TRUE(answerOf(client.clearApiToken()).ok());
    EXPECT_FALSE(credentials.secret().has_value());

    // From here, the credential store fails with this text, which must reach the caller.
    credentials.failWith("The keyring is locked");
    Status refused = answerOf(client.setApiToken("kb_other"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "The keyring is locked");
}

TEST_F(ShellClientTest, DrivesTheCaptureAndNotificationWindows) {
    ASSERT_TRUE(answerOf(client.prepareCaptureWindow()).ok());
    // Messages are cleared between steps, so each check sees only the last call's messages.
    EXPECT_THAT(capture->messages, Contains("hide"));
    capture->messages.clear();
    ASSERT_TRUE(answerOf(client.setCaptureOverlay(true)).ok());
    EXPECT_THAT(capture->messages, Contains("show"));
    capture->messages.clear();
    ASSERT_TRUE(answerOf(client.setCaptureOverlay(false)).ok());
    // Turning the overlay off must send exactly one hide and nothing else.
    EXPECT_EQ(capture->messages, std::vector<std::string>{"hide"});

    ASSERT_TRUE(answerOf(client.showUploadNotificationWindow()).ok());
    EXPECT_THAT(notify->messages, Contains("show"));
    notify->messages.clear();
    // Makes the fake fail the next hide with this text.
    notify->failures["hide"] = "BadWindow";
    Status hidden = answerOf(client.hideUploadNotificationWindow());
    ASSERT_FALSE(hidden.ok());
    EXPECT_EQ(hidden.error(), "BadWindow");
}

TEST_F(ShellClientTest, HearsTheShellsEventsByTheirSharedNames) {
    int shortcuts = 0;
    ASSERT_TRUE(
        client.listen(events::kCaptureShortcut, [&](const json::Value&) { ++shortcuts; }).ok());
    ShellClient notifyClient(bridge, "notify");
    // A client for the notify view is refused this listen.
    EXPECT_FALSE(notifyClient.listen(events::kUploadNotification, [](const json::Value&) {}).ok());

    // Delivery to views is asynchronous, hence the wait that follows.
    ASSERT_TRUE(events.emitToViews(std::string(events::kCaptureShortcut), nullptr).ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shortcuts == 1; }, 5000));
}

// Steps of a view sequence that is still waiting when the shell goes away.
QCoro::Task<> twoCalls(ShellClient& client, std::vector<std::string>& errors, bool& ended) {
    CommandAnswer first = co_await client.invoke(std::string(commands::kListDisplays));
    errors.push_back(first.error);
    // Made after the first call resumed with the closed error, while the bridge is being
    // destroyed.
    Status second = co_await client.prepareCaptureWindow();
    errors.push_back(second.error());
    ended = true;
}

TEST(ShellClientClosing, aSequenceWaitingWhenTheBridgeGoesHearsTheShellClosedAndEnds) {
    shell::CommandTable table;
    shell::EventBus events;
    auto bridge = std::make_unique<shell::ShellBridge>(table, events);
    ShellClient client(*bridge, "main");
    std::vector<std::string> errors;
    bool ended = false;
    // Started and left to run; it suspends at its first call, which nothing answers while the
    // table is empty.
    twoCalls(client, errors, ended);
    ASSERT_FALSE(ended);
    // Destroying the bridge answers the pending call with kShellClosed, and the coroutine resumes
    // inside this reset.
    bridge.reset();
    // Its second call, made from the closing bridge, failed without waiting.
    EXPECT_TRUE(ended);
    const std::string closed(shell::ShellBridge::kShellClosed);
    EXPECT_EQ(errors, (std::vector<std::string>{closed, closed}));
}

}  // namespace
}  // namespace kb
