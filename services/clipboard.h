#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "codec/result.h"
#include "services/process_launcher.h"

namespace kb::services {

// Which tools reach the clipboard: xclip on X11, wl-copy on Wayland, PowerShell and
// `cmd /C clip` on Windows.
enum class ClipboardTools { X11, Wayland, Windows };

// The tools of the running desktop (Wayland when WAYLAND_DISPLAY is set).
ClipboardTools platformClipboardTools();

// The one clipboard image file of this process: kestrelbay-clipboard-<pid>.png in the
// user's temporary folder. Only the Windows script needs it.
std::filesystem::path clipboardImageFile();

// How the image reaches the clipboard: xclip and wl-copy take the PNG on their standard
// input, so no file is involved; the PowerShell script reads the file at `imagePath`.
ProgramCall imageCopyCall(ClipboardTools tools, const std::string& imagePath);
bool imageBytesOnInput(ClipboardTools tools);
// The program that takes the text on its standard input.
ProgramCall textCopyCall(ClipboardTools tools);

// Hands the decoded PNG to the tool: on its standard input, or for PowerShell as the
// clipboard image file, created for the user alone and deleted again whatever the tool did.
Status copyImageToClipboard(ProcessLauncher& launcher, ClipboardTools tools,
                            std::string_view dataUrl);

// The UTF-8 bytes of `value`, unchanged and possibly none, on the tool's standard input.
Status copyTextToClipboard(ProcessLauncher& launcher, ClipboardTools tools, std::string_view value);

}  // namespace kb::services
