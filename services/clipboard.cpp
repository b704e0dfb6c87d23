/*
 * Copies images and text to the clipboard by running an external tool through the ProcessLauncher,
 * with imageCopyCall and textCopyCall choosing the program for each ClipboardTools.
 * copyImageToClipboard decodes the data URL first. It then either pipes the PNG bytes to xclip or
 * wl-copy, or on Windows writes them to the per-process file that the PowerShell script reads. A
 * nonzero exit code becomes a failure with a fixed message.
 */
#include "services/clipboard.h"

#include <system_error>

#include "codec/data_url.h"
#include "services/platform.h"
#include "services/powershell.h"

namespace kb::services {

// The process id in the name keeps two running copies apart, but calls within one process share
// this one file.
std::filesystem::path clipboardImageFile() {
    return platform::temporaryFolder() /
           ("kestrelbay-clipboard-" + std::to_string(platform::processId()) + ".png");
}

ProgramCall imageCopyCall(ClipboardTools tools, const std::string& imagePath) {
    switch (tools) {
        case ClipboardTools::X11:
            return {"xclip", {"-selection", "clipboard", "-t", "image/png", "-i"}};
        case ClipboardTools::Wayland:
            return {"wl-copy", {"-t", "image/png"}};
        case ClipboardTools::Windows:
            return powerShellRun(clipboardImageScript(imagePath));
    }
    // Reached only for a value outside the three enumerators.
    return {};
}

bool imageBytesOnInput(ClipboardTools tools) {
    return tools != ClipboardTools::Windows;
}

ProgramCall textCopyCall(ClipboardTools tools) {
    switch (tools) {
        case ClipboardTools::X11:
            return {"xclip", {"-selection", "clipboard"}};
        case ClipboardTools::Wayland:
            return {"wl-copy", {}};
        case ClipboardTools::Windows:
            return {"cmd", {"/C", "clip"}};
    }
    return {};
}

Status copyImageToClipboard(ProcessLauncher& launcher, ClipboardTools tools,
                            std::string_view dataUrl) {
    auto bytes = data_url::decode(dataUrl);
    if (!bytes) return std::move(bytes).takeError();

    // Starts as a failure so the variable holds a value before either branch assigns the real
    // outcome.
    Result<ProcessOutcome> outcome = fail("not run");
    if (imageBytesOnInput(tools)) {
        // The path stays empty because these tools read the bytes from standard input.
        const ProgramCall call = imageCopyCall(tools, {});
        outcome = launcher.run(
            call.program, call.arguments,
            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    } else {
        const std::filesystem::path file = clipboardImageFile();
        if (Status written = platform::writePrivateFile(file, *bytes); !written) return written;
        const ProgramCall call = imageCopyCall(tools, platform::pathText(file));
        outcome = launcher.run(call.program, call.arguments, {});
        // Removal runs before the outcome is checked and its error is ignored, so the file goes
        // whether or not the tool succeeded.
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }

    if (!outcome) return std::move(outcome).takeError();
    if (outcome->exitCode != 0) return fail("Could not copy image to clipboard");
    return {};
}

Status copyTextToClipboard(ProcessLauncher& launcher, ClipboardTools tools,
                           std::string_view value) {
    const ProgramCall call = textCopyCall(tools);
    auto outcome = launcher.run(call.program, call.arguments, value);
    if (!outcome) return std::move(outcome).takeError();
    if (outcome->exitCode != 0) return fail("Could not copy to clipboard");
    return {};
}

}  // namespace kb::services
