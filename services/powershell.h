#pragma once

#include <string>
#include <string_view>

#include "services/process_launcher.h"

namespace kb::services {

// A value made safe to stand between single quotes in a PowerShell script: each
// character PowerShell takes for a single quote (' and U+2018..U+201B) is doubled,
// nothing else changes.
std::string escapePowerShellLiteral(std::string_view value);

// The script that puts the PNG file at `imagePath` on the Windows clipboard.
std::string clipboardImageScript(std::string_view imagePath);

// powershell.exe without profile or execution policy in the way, running `script`.
ProgramCall powerShellRun(std::string script);

}  // namespace kb::services
