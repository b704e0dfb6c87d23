/*
 * Builds file names and the one-line PowerShell script that downloads and starts an update
 * installer. The script stops at the first error and removes old copies. It downloads to the
 * partial path and checks the size there, plus the hash when one is given. Only after that does it
 * move the file to the installer path and start it.
 */
#include "services/windows_update_script.h"

#include "services/powershell.h"

namespace kb::services {

std::string installerFileName(std::string_view versionDigits) {
    return "Kestrelbay_" + std::string(versionDigits) + "_x64-setup.exe";
}

std::string partialDownloadPath(std::string_view installerPath) {
    return std::string(installerPath) + ".download";
}

std::string updateScript(std::string_view partialPath, std::string_view installerPath,
                         std::string_view url, const std::optional<std::string>& expectedHash) {
    // $ErrorActionPreference='Stop' makes any failing cmdlet, and each throw, end the script
    // before the installer is moved or started.
    std::string script =
        "$ErrorActionPreference='Stop'; $ProgressPreference='SilentlyContinue'; $partial='" +
        escapePowerShellLiteral(partialPath) + "'; $installer='" +
        escapePowerShellLiteral(installerPath) +
        "'; Remove-Item -LiteralPath $partial,$installer -Force -ErrorAction SilentlyContinue; "
        "Invoke-WebRequest -Uri '" +
        escapePowerShellLiteral(url) +
        "' -OutFile $partial -UseBasicParsing -ErrorAction Stop; $download=Get-Item "
        "-LiteralPath $partial; if ($download.Length -lt 1048576) { throw 'Downloaded installer "
        "is incomplete.' }";
    // Without an expected hash, the size check is the only check on the download. PowerShell's -ne
    // compares strings without regard to case, so a lowercase hex hash matches the uppercase one
    // that Get-FileHash gives.
    if (expectedHash) {
        script += "; $expected='" + escapePowerShellLiteral(*expectedHash) +
                  "'; $actual=(Get-FileHash -LiteralPath $partial -Algorithm SHA256).Hash; if "
                  "($actual -ne $expected) { throw 'Installer checksum mismatch.' }";
    }
    script +=
        "; Move-Item -LiteralPath $partial -Destination $installer -Force; Start-Process "
        "-FilePath $installer";
    return script;
}

}  // namespace kb::services
