#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "codec/result.h"

namespace kb::services {

// Where the login item lives: an XDG autostart entry on Linux, the "Kestrelbay" value
// under the Run key on Windows.
class LoginItemStore {
  public:
    virtual ~LoginItemStore() = default;

    // The running program's own file, as text.
    virtual Result<std::string> executablePath() = 0;
    // The command the login item runs; nullopt when there is none or it cannot be read.
    // Fails only when the place it lives in cannot be opened.
    virtual Result<std::optional<std::string>> readCommand() = 0;
    // Makes the login item start `executablePath` with "--startup", replacing any other.
    virtual Status write(const std::string& executablePath) = 0;
    // Deletes the login item; a missing one is no error.
    virtual Status remove() = 0;
};

std::unique_ptr<LoginItemStore> makePlatformLoginItemStore();

// True when the login item's command holds this program's path, ASCII letters
// compared without case: quotes and other arguments around it do not matter.
Result<bool> getLaunchAtLogin(LoginItemStore& store);
// Answers `enabled`.
Result<bool> setLaunchAtLogin(LoginItemStore& store, bool enabled);

// The data of the Windows Run value: the quoted executable path, a space, --startup.
std::string runKeyValue(std::string_view executablePath);

}  // namespace kb::services
