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
// temporary folder.
std::filesystem::path clipboardImageFile();

// How the image file reaches the clipboard. wl-copy cannot read a file, so with
// Wayland the file's bytes go on its standard input.
ProgramCall imageCopyCall(ClipboardTools tools, const std::string& imagePath);
bool imageBytesOnInput(ClipboardTools tools);
// The program that takes the text on its standard input.
ProgramCall textCopyCall(ClipboardTools tools);

// Writes the decoded PNG to the clipboard image file, hands it to the tool and deletes
// the file again, whatever the tool did.
Status copyImageToClipboard(ProcessLauncher& launcher, ClipboardTools tools,
                            std::string_view dataUrl);

// The UTF-8 bytes of `value`, unchanged and possibly none, on the tool's standard input.
Status copyTextToClipboard(ProcessLauncher& launcher, ClipboardTools tools, std::string_view value);

}  // namespace kb::services
