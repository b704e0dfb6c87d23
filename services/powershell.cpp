/*
 * Builds PowerShell calls. escapePowerShellLiteral makes a path fit inside single quotes,
 * clipboardImageScript embeds such a path in a clipboard script, and powerShellRun wraps any
 * script as a ProgramCall for the launcher.
 */
#include "services/powershell.h"

#include "services/text.h"

namespace kb::services {

namespace {

bool isPowerShellQuote(char32_t c) {
    return c == U'\'' || (c >= 0x2018 && c <= 0x201B);
}

}  // namespace

std::string escapePowerShellLiteral(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 8);
    while (!value.empty()) {
        const text::Decoded d = text::decodeUtf8(value);
        const std::string_view bytes = value.substr(0, d.length);
        out.append(bytes);
        // A quote is doubled by appending its own bytes again, so "it's" becomes "it''s". Invalid
        // bytes are copied once, unchanged.
        if (d.codePoint && isPowerShellQuote(*d.codePoint)) out.append(bytes);
        value.remove_prefix(d.length);
    }
    return out;
}

std::string clipboardImageScript(std::string_view imagePath) {
    return "Add-Type -AssemblyName System.Windows.Forms; Add-Type -AssemblyName System.Drawing; "
           "$img=[System.Drawing.Image]::FromFile('" +
           escapePowerShellLiteral(imagePath) +
           "'); [System.Windows.Forms.Clipboard]::SetImage($img); $img.Dispose()";
}

ProgramCall powerShellRun(std::string script) {
    return {"powershell.exe",
            {"-NoProfile", "-ExecutionPolicy", "Bypass", "-Command", std::move(script)}};
}

}  // namespace kb::services
