#pragma once

#include "shell/command_table.h"

namespace kb::services {
class DisplaySource;
}

namespace kb::shell {

class WindowRegistry;

// What the commands work with; every pointer is owned elsewhere.
struct CommandServices {
    services::DisplaySource* displays = nullptr;
    WindowRegistry* windows = nullptr;
};

// Fills the one command table. Views reach native work only through these names.
void registerCommands(CommandTable& table, const CommandServices& services);

void registerDisplayCommands(CommandTable& table, services::DisplaySource& displays);

}  // namespace kb::shell
