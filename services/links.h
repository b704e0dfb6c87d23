#pragma once

#include <string>
#include <string_view>

#include "codec/result.h"
#include "services/process_launcher.h"

namespace kb::services {

// The program that hands an address to the user's browser: xdg-open, or explorer.exe
// on Windows.
#ifdef _WIN32
inline constexpr std::string_view kLinkOpener = "explorer.exe";
#else
inline constexpr std::string_view kLinkOpener = "xdg-open";
#endif

// An absolute http or https address (scheme in any letter case) with a host. File paths,
// UNC paths and file: addresses are not.
bool isWebAddress(std::string_view url);

// Starts the link opener with the address and does not wait for it.
Status startBrowser(ProcessLauncher& launcher, const std::string& url);

// open_external_url: refuses anything but a web address, then starts the browser.
Status openExternalUrl(ProcessLauncher& launcher, const std::string& url);

}  // namespace kb::services
