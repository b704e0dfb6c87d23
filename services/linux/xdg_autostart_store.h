#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "services/login_item.h"

namespace kb::services {

struct XdgAutostartOptions {
    // Unset: $XDG_CONFIG_HOME/autostart, or ~/.config/autostart, looked up at each call.
    std::optional<std::filesystem::path> autostartFolder;
    // Unset: launchPathOf the running program's own file and APPIMAGE.
    std::optional<std::string> executablePath;
};

// The login item as the XDG autostart entry "Kestrelbay.desktop".
class XdgAutostartStore final : public LoginItemStore {
  public:
    explicit XdgAutostartStore(XdgAutostartOptions options = {}) : options_(std::move(options)) {}

    Result<std::string> executablePath() override;
    Result<std::optional<std::string>> readCommand() override;
    Status write(const std::string& executablePath) override;
    Status remove() override;

    Result<std::filesystem::path> entryPath() const;

  private:
    Result<std::filesystem::path> folder() const;

    XdgAutostartOptions options_;
};

// The path a login should start, from the running program's own file as the system
// reports it and the APPIMAGE variable: an AppImage runs from a mount that is gone at
// the next login, so its own file counts; a file that a package upgrade replaced while
// the program ran reads "... (deleted)", and the new one sits at the same path.
std::string launchPathOf(std::string_view runningFile, std::optional<std::string_view> appImage);

// The whole entry for a program at `executablePath`, started with --startup.
std::string autostartEntryText(std::string_view executablePath);
// The command of an entry's Exec value, escapes and quotes undone, arguments joined by
// spaces; nullopt when the entry has no Exec key in its [Desktop Entry] group.
std::optional<std::string> autostartCommand(std::string_view entryText);

}  // namespace kb::services
