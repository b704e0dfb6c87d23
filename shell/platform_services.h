#pragma once

#include <functional>
#include <memory>

#include "services/credential_store.h"
#include "services/displays.h"
#include "services/login_item.h"
#include "services/process_launcher.h"
#include "services/saving.h"
#include "services/updater.h"
#include "shell/capture_hook.h"
#include "shell/global_shortcuts.h"

namespace kb::shell {

// Every operating-system back-end of the program, chosen and built once by the
// composition root (app/main.cpp) and handed to the shell; tests hand in fakes. One left
// empty leaves its commands or its capture trigger out.
struct PlatformServices {
    std::unique_ptr<services::DisplaySource> displays;
    std::unique_ptr<services::ProcessLauncher> launcher;
    std::unique_ptr<services::SaveDialog> saveDialog;
    std::unique_ptr<services::LoginItemStore> loginItems;
    std::unique_ptr<services::CredentialStore> credentials;
    std::unique_ptr<services::Updater> updater;
    std::unique_ptr<GlobalShortcutService> shortcuts;
    // The capture key hook; it runs on the hook thread.
    std::unique_ptr<PlatformCaptureHook> captureHook;
};

}  // namespace kb::shell
