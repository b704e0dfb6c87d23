/*
 * Registers the window commands: one that answers later, when the capture-window preparation
 * reports a status, and three that answer at once for the overlay and the upload notification
 * window.
 */
#include "protocol/names.h"
#include "shell/shell_commands.h"
#include "shell/window_sequences.h"

namespace kb::shell {

// Every handler captures windows by reference, so the registry must outlive the table.
void registerWindowCommands(CommandTable& table, WindowRegistry& windows) {
    // Answers once the window has left the screen; the capture comes next.
    table.addAsync(commands::kPrepareCaptureWindow, {},
                   [&windows](const CommandArgs&, const CallContext&, AnswerSink sink) {
                       // The sink moves into the completion callback; the command answers only
                       // when prepareCaptureWindow calls that callback with a status.
                       prepareCaptureWindow(windows, [sink = std::move(sink)](Status status) {
                           sink(CommandAnswer::of(status));
                       });
                   });
    table.add(commands::kSetCaptureOverlay, {{"enabled", ArgType::Boolean}},
              [&windows](const CommandArgs& args, const CallContext&) {
                  return CommandAnswer::of(setCaptureOverlay(windows, args.boolean("enabled")));
              });
    table.add(commands::kShowUploadNotificationWindow, {},
              [&windows](const CommandArgs&, const CallContext&) {
                  return CommandAnswer::of(showUploadNotificationWindow(windows));
              });
    table.add(commands::kHideUploadNotificationWindow, {},
              [&windows](const CommandArgs&, const CallContext&) {
                  return CommandAnswer::of(hideUploadNotificationWindow(windows));
              });
}

}  // namespace kb::shell
