/*
 * Decides and sets whether the login item starts this program, through whichever LoginItemStore it
 * is given. Each call asks the store for the executable path before any read, write or remove, so
 * a failure there stops the call first.
 */
#include "services/login_item.h"

#include "services/text.h"

namespace kb::services {

Result<bool> getLaunchAtLogin(LoginItemStore& store) {
    auto executable = store.executablePath();
    if (!executable) return std::move(executable).takeError();
    auto command = store.readCommand();
    if (!command) return std::move(command).takeError();
    if (!*command) return false;
    // Substring test after lowering ASCII letters, so a command "/Opt/KB" --startup holds the path
    // /opt/kb and answers true.
    return text::asciiLower(**command).find(text::asciiLower(*executable)) != std::string::npos;
}

Result<bool> setLaunchAtLogin(LoginItemStore& store, bool enabled) {
    auto executable = store.executablePath();
    if (!executable) return std::move(executable).takeError();
    Status done = enabled ? store.write(*executable) : store.remove();
    if (!done) return std::move(done).takeError();
    return enabled;
}

std::string runKeyValue(std::string_view executablePath) {
    return "\"" + std::string(executablePath) + "\" --startup";
}

}  // namespace kb::services
