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
    // Unset: the running program's own file.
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

// The whole entry for a program at `executablePath`, started with --startup.
std::string autostartEntryText(std::string_view executablePath);
// The command of an entry's Exec value, escapes and quotes undone, arguments joined by
// spaces; nullopt when the entry has no Exec key in its [Desktop Entry] group.
std::optional<std::string> autostartCommand(std::string_view entryText);

}  // namespace kb::services
