/*
 * Registers the open-external-URL command, which passes the url argument and the launcher to
 * services::openExternalUrl and turns the returned Status into a success or that error.
 */
#include "protocol/names.h"
#include "services/links.h"
#include "shell/shell_commands.h"

namespace kb::shell {

void registerLinkCommands(CommandTable& table, services::ProcessLauncher& launcher) {
    table.add(commands::kOpenExternalUrl, {{"url", ArgType::Text}},
              [&launcher](const CommandArgs& args, const CallContext&) {
                  Status opened = services::openExternalUrl(launcher, args.text("url"));
                  return opened ? CommandAnswer::success() : CommandAnswer::failure(opened.error());
              });
}

}  // namespace kb::shell
