#include "shell/shell_commands.h"

namespace kb::shell {

void registerCommands(CommandTable& table, const CommandServices& services) {
    if (services.displays) registerDisplayCommands(table, *services.displays);
}

}  // namespace kb::shell
