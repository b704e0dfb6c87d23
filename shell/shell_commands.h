#pragma once

#include "services/clipboard.h"
#include "shell/command_table.h"

namespace kb::services {
class DisplaySource;
class PointerLocator;
class ProcessLauncher;
class SaveDialog;
class LoginItemStore;
class CredentialStore;
}  // namespace kb::services

namespace kb::shell {

class WindowRegistry;

// What the commands work with; every pointer is owned elsewhere.
struct CommandServices {
    services::DisplaySource* displays = nullptr;
    WindowRegistry* windows = nullptr;
    services::ProcessLauncher* launcher = nullptr;
    services::SaveDialog* saveDialog = nullptr;
    services::LoginItemStore* loginItems = nullptr;
    services::CredentialStore* credentials = nullptr;
    services::ClipboardTools clipboardTools = services::platformClipboardTools();
    // Where the user is; without one the pointer's display is never known.
    services::PointerLocator* pointer = nullptr;
};

// Fills the one command table. Views reach native work only through these names.
void registerCommands(CommandTable& table, const CommandServices& services);

void registerDisplayCommands(CommandTable& table, services::DisplaySource& displays,
                             services::PointerLocator* pointer);
void registerWindowCommands(CommandTable& table, WindowRegistry& windows);
void registerLinkCommands(CommandTable& table, services::ProcessLauncher& launcher);

// Saving, clipboard, launch at login and the API token; each group needs its seams.
void registerNativeCommands(CommandTable& table, const CommandServices& services);

}  // namespace kb::shell
