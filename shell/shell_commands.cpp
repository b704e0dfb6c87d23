/*
 * Fills the command table from the services given: display, window and link commands only when
 * their service is set, native commands always.
 */
#include "shell/shell_commands.h"

namespace kb::shell {

void registerCommands(CommandTable& table, const CommandServices& services) {
    if (services.displays) registerDisplayCommands(table, *services.displays, services.pointer);
    if (services.windows) registerWindowCommands(table, *services.windows);
    if (services.launcher) registerLinkCommands(table, *services.launcher);
    registerNativeCommands(table, services);
}

}  // namespace kb::shell
