/*
 * Registers the save, clipboard, launch-at-login and API-token commands on a command table. Each
 * group is added only when the service it needs is present, except quick save, which is always
 * added. Each handler reads its text or boolean arguments, calls one service and turns the Result
 * or Status into a command answer. The clipboard and token commands are registered to run on the
 * worker thread; the rest run on the calling thread.
 */
#include "protocol/names.h"
#include "services/clipboard.h"
#include "services/credential_store.h"
#include "services/login_item.h"
#include "services/process_launcher.h"
#include "services/saving.h"
#include "shell/shell_commands.h"

namespace kb::shell {

namespace {

// Turns a failed Result into a failure carrying its error, and a good one into a success carrying
// toJson of the value. It takes the Result by non-const reference, so callers pass a named local
// rather than a temporary.
template <class T, class ToJson>
CommandAnswer answer(Result<T>& result, ToJson toJson) {
    if (!result) return CommandAnswer::failure(result.error());
    return CommandAnswer::success(toJson(*result));
}

void registerSaveCommands(CommandTable& table, services::SaveDialog* dialog) {
    // Without a save dialog the dialog-save command is never registered, so a call to it finds no
    // such name; quick save needs no dialog and is added either way.
    if (dialog) {
        table.add(commands::kSaveCaptureToDisk,
                  {{"dataUrl", ArgType::Text}, {"suggestedName", ArgType::Text}},
                  [dialog](const CommandArgs& args, const CallContext&) {
                      auto saved = services::saveCaptureToDisk(*dialog, args.text("dataUrl"),
                                                               args.text("suggestedName"));
                      // An empty optional from the dialog save answers success with JSON null.
                      return answer(saved, [](const std::optional<SavedCapture>& s) {
                          return s ? toJson(*s) : json::Value();
                      });
                  });
    }
    table.add(commands::kSaveCaptureQuick,
              {{"dataUrl", ArgType::Text}, {"suggestedName", ArgType::Text}},
              [](const CommandArgs& args, const CallContext&) {
                  auto saved =
                      services::saveCaptureQuick(args.text("dataUrl"), args.text("suggestedName"));
                  return answer(saved, [](const SavedCapture& s) { return toJson(s); });
              });
}

// The clipboard tools and the keyring can take their time (a slow xclip, an unlock
// prompt): these commands run on the shell's worker thread.
void registerClipboardCommands(CommandTable& table, services::ProcessLauncher& launcher,
                               services::ClipboardTools tools) {
    // The launcher is captured by reference and the tools by value, so the launcher must outlive
    // the table's handlers.
    table.addOnWorker(commands::kCopyImageToClipboard, {{"dataUrl", ArgType::Text}},
                      [&launcher, tools](const CommandArgs& args, const CallContext&) {
                          return CommandAnswer::of(services::copyImageToClipboard(
                              launcher, tools, args.text("dataUrl")));
                      });
    table.addOnWorker(commands::kCopyTextToClipboard, {{"value", ArgType::Text}},
                      [&launcher, tools](const CommandArgs& args, const CallContext&) {
                          return CommandAnswer::of(
                              services::copyTextToClipboard(launcher, tools, args.text("value")));
                      });
}

void registerLoginItemCommands(CommandTable& table, services::LoginItemStore& store) {
    // Both login-item commands answer with the boolean that getLaunchAtLogin or setLaunchAtLogin
    // returns, not with the argument passed in.
    const auto boolean = [](bool b) { return json::Value(b); };
    table.add(commands::kGetLaunchAtLogin, {},
              [&store, boolean](const CommandArgs&, const CallContext&) {
                  auto enabled = services::getLaunchAtLogin(store);
                  return answer(enabled, boolean);
              });
    table.add(commands::kSetLaunchAtLogin, {{"enabled", ArgType::Boolean}},
              [&store, boolean](const CommandArgs& args, const CallContext&) {
                  auto enabled = services::setLaunchAtLogin(store, args.boolean("enabled"));
                  return answer(enabled, boolean);
              });
}

void registerTokenCommands(CommandTable& table, services::CredentialStore& store) {
    table.addOnWorker(commands::kGetApiToken, {}, [&store](const CommandArgs&, const CallContext&) {
        auto token = store.read();
        // A missing token is a success with JSON null, which keeps it apart from a failed read.
        return answer(token, [](const std::optional<std::string>& t) {
            return t ? json::Value(*t) : json::Value();
        });
    });
    table.addOnWorker(commands::kSetApiToken, {{"token", ArgType::Text}},
                      [&store](const CommandArgs& args, const CallContext&) {
                          return CommandAnswer::of(store.write(args.text("token")));
                      });
    table.addOnWorker(commands::kClearApiToken, {},
                      [&store](const CommandArgs&, const CallContext&) {
                          return CommandAnswer::of(store.remove());
                      });
}

}  // namespace

// A null service pointer skips its whole group, leaving those command names unknown to the table.
void registerNativeCommands(CommandTable& table, const CommandServices& services) {
    registerSaveCommands(table, services.saveDialog);
    if (services.launcher)
        registerClipboardCommands(table, *services.launcher, services.clipboardTools);
    if (services.loginItems) registerLoginItemCommands(table, *services.loginItems);
    if (services.credentials) registerTokenCommands(table, *services.credentials);
}

}  // namespace kb::shell
