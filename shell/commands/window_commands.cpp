#include "shell/window_commands.h"

#include "shell/shell_commands.h"

namespace kb::shell {

namespace {

CommandAnswer answer(const Status& status) {
    return status ? CommandAnswer::success() : CommandAnswer::failure(status.error());
}

}  // namespace

void registerWindowCommands(CommandTable& table, WindowRegistry& windows) {
    table.add("prepare_capture_window", {}, [&windows](const CommandArgs&, const CallContext&) {
        return answer(prepareCaptureWindow(windows));
    });
    table.add("set_capture_overlay", {{"enabled", ArgType::Boolean}},
              [&windows](const CommandArgs& args, const CallContext&) {
                  return answer(setCaptureOverlay(windows, args.boolean("enabled")));
              });
    table.add("show_upload_notification_window", {},
              [&windows](const CommandArgs&, const CallContext&) {
                  return answer(showUploadNotificationWindow(windows));
              });
    table.add("hide_upload_notification_window", {},
              [&windows](const CommandArgs&, const CallContext&) {
                  return answer(hideUploadNotificationWindow(windows));
              });
}

}  // namespace kb::shell
