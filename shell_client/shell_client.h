#pragma once

#include <QCoroTask>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/json.h"
#include "codec/result.h"
#include "protocol/command_answer.h"
#include "protocol/names.h"
#include "protocol/records.h"
#include "protocol/shell_port.h"
#include "protocol/store_access.h"

namespace kb {

// A view's typed way to the shell's named commands and events, and the only part of the
// shell that views see. Every call is asynchronous and answered once; a failed call
// carries the command's error string.
class ShellClient {
  public:
    ShellClient(ShellPort& shell, std::string windowLabel);

    const std::string& windowLabel() const { return label_; }

    QCoro::Task<CommandAnswer> invoke(std::string command, json::Value args = {});

    QCoro::Task<Result<std::vector<DisplayInfo>>> listDisplays();
    // The result carries the captured frame and no data URL when the shell answers in
    // the process; an answer that came as JSON carries the data URL.
    QCoro::Task<Result<CaptureResult>> captureDisplay(std::uint64_t displayIndex);
    // None when the user cancels the dialog.
    QCoro::Task<Result<std::optional<SavedCapture>>> saveCaptureToDisk(std::string dataUrl,
                                                                       std::string suggestedName);
    QCoro::Task<Result<SavedCapture>> saveCaptureQuick(std::string dataUrl,
                                                       std::string suggestedName);
    QCoro::Task<Status> copyImageToClipboard(std::string dataUrl);
    QCoro::Task<Status> copyTextToClipboard(std::string value);
    QCoro::Task<Status> openExternalUrl(std::string url);
    QCoro::Task<Result<bool>> getLaunchAtLogin();
    // Answers the state the login item is in afterwards.
    QCoro::Task<Result<bool>> setLaunchAtLogin(bool enabled);
    QCoro::Task<Status> prepareCaptureWindow();
    QCoro::Task<Status> setCaptureOverlay(bool enabled);
    QCoro::Task<Status> showUploadNotificationWindow();
    QCoro::Task<Status> hideUploadNotificationWindow();
    // None when no token is saved.
    QCoro::Task<Result<std::optional<std::string>>> getApiToken();
    QCoro::Task<Status> setApiToken(std::string token);
    QCoro::Task<Status> clearApiToken();
    // Downloads, checks and starts the installer; the program ends soon after a success.
    QCoro::Task<Result<SavedCapture>> downloadAndStartUpdate(
        std::string url, std::string version, std::optional<std::string> sha256,
        std::optional<std::uint64_t> size = std::nullopt);

    // Listening is granted per window; the notify view is refused.
    Status listen(std::string_view event, std::function<void(const json::Value&)> listener);
    Status emitToViews(std::string_view event, json::Value payload = {});
    Status emitTo(const std::string& windowLabel, std::string_view event, json::Value payload = {});

    // Exposes a named piece of view state to the test control socket.
    void exposeState(const std::string& name, std::function<json::Value()> provider);
    // Lets the test control socket read and write the views' local store.
    void exposeStore(StoreAccess access);

  private:
    QCoro::Task<CommandAnswer> call(std::string command, json::Value args, AnswerForm form);
    QCoro::Task<Status> invokeForStatus(std::string command, json::Value args = {});

    ShellPort& shell_;
    std::string label_;
};

}  // namespace kb
