#pragma once

#include <optional>
#include <string>

#include "services/login_item.h"

namespace kb::services {

struct RunKeyOptions {
    // Below HKEY_CURRENT_USER.
    std::wstring subKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    std::wstring valueName = L"Kestrelbay";
    // Unset: the running program's own file.
    std::optional<std::string> executablePath;
};

// The login item as a REG_SZ value under the current user's Run key, holding the quoted
// executable path and --startup.
class RunKeyLoginItemStore final : public LoginItemStore {
  public:
    explicit RunKeyLoginItemStore(RunKeyOptions options = {}) : options_(std::move(options)) {}

    Result<std::string> executablePath() override;
    Result<std::optional<std::string>> readCommand() override;
    Status write(const std::string& executablePath) override;
    Status remove() override;

  private:
    RunKeyOptions options_;
};

}  // namespace kb::services
