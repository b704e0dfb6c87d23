/*
 * Writes, reads and deletes the XDG autostart entry that starts this program at login. Writing
 * quotes the launch path for Exec, appends " --startup", then escapes the whole value as a
 * desktop-entry string. Reading undoes these layers in reverse through autostartCommand: it
 * unescapes the value, then splits it into arguments. The folder is worked out again at each call,
 * from the options, then an absolute XDG_CONFIG_HOME, then the home folder's .config.
 */
#include "services/linux/xdg_autostart_store.h"

#include <dirent.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "services/linux/errno_text.h"
#include "services/platform.h"

namespace kb::services {

namespace {

constexpr std::string_view kEntryName = "Kestrelbay.desktop";

// Exec quoting: inside double quotes, " ` $ and \ take a backslash; a literal % is %%.
std::string quoteExecArgument(std::string_view argument) {
    std::string out = "\"";
    for (char c : argument) {
        // For example, a\b%1 becomes "a\\b%%1".
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    return out + "\"";
}

// The escapes of a desktop-entry string value.
std::string escapeValue(std::string_view value) {
    std::string out;
    for (char c : value) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string unescapeValue(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A character other than a backslash, or a lone backslash at the very end, is copied as it
        // is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                // An unknown escape keeps both characters, so \x stays \x.
                out += '\\', out += value[i];
        }
    }
    return out;
}

// Splits an Exec line into its arguments; nullopt when a quote is left open.
std::optional<std::vector<std::string>> splitExec(std::string_view exec) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        // A %% pair is checked before the quote state, so it becomes a single % whether or not it
        // is inside quotes.
        if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
            current += '%';
            ++i;
            inArgument = true;
        } else if (quoted) {
            // Inside quotes a backslash takes the next character literally; a backslash at the
            // very end is copied and leaves the quote open.
            if (c == '\\' && i + 1 < exec.size()) {
                current += exec[++i];
            } else if (c == '"') {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == ' ' || c == '\t') {
            // Blanks only end an argument that has started, so a run of blanks makes no empty
            // arguments.
            if (inArgument) arguments.push_back(std::move(current));
            current.clear();
            inArgument = false;
        } else if (c == '"') {
            // An opening quote starts an argument by itself, so "" gives one empty argument.
            quoted = inArgument = true;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (quoted) return std::nullopt;
    if (inArgument) arguments.push_back(std::move(current));
    return arguments;
}

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    // For example, " Exec=x \r" becomes "Exec=x".
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

std::string launchPathOf(std::string_view runningFile, std::optional<std::string_view> appImage) {
    // A non-empty APPIMAGE value wins over the running file.
    if (appImage && !appImage->empty()) return std::string(*appImage);
    constexpr std::string_view kReplaced = " (deleted)";
    // For example, "/usr/bin/kb (deleted)" becomes "/usr/bin/kb".
    if (runningFile.ends_with(kReplaced)) runningFile.remove_suffix(kReplaced.size());
    return std::string(runningFile);
}

std::string autostartEntryText(std::string_view executablePath) {
    // Quoting comes first and the string escapes wrap it, so a path a\b is written as
    // Exec="a\\\\b" --startup.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Kestrelbay\n"
           "Exec=" +
           escapeValue(quoteExecArgument(executablePath) + " --startup") +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

std::optional<std::string> autostartCommand(std::string_view entryText) {
    std::istringstream lines{std::string(entryText)};
    std::string line;
    bool inMainGroup = false;
    while (std::getline(lines, line)) {
        const std::string_view l = trim(line);
        if (l.empty() || l.front() == '#') continue;
        if (l.front() == '[') {
            // Only keys of the [Desktop Entry] group count; any later group header switches them
            // off again.
            inMainGroup = l == "[Desktop Entry]";
            continue;
        }
        const auto equals = l.find('=');
        // The first Exec key of the group decides the answer, because the loop returns on it.
        if (!inMainGroup || equals == std::string_view::npos || trim(l.substr(0, equals)) != "Exec")
            continue;
        const std::string exec = unescapeValue(trim(l.substr(equals + 1)));
        auto arguments = splitExec(exec);
        // When a quote is left open, the unescaped value is returned whole rather than nothing.
        if (!arguments) return exec;
        std::string command;
        for (const std::string& a : *arguments) {
            if (!command.empty()) command += ' ';
            command += a;
        }
        return command;
    }
    return std::nullopt;
}

Result<std::filesystem::path> XdgAutostartStore::folder() const {
    if (options_.autostartFolder) return *options_.autostartFolder;
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    // A relative or empty XDG_CONFIG_HOME is ignored, and the home folder is used instead.
    if (configHome && *configHome == '/') return std::filesystem::path(configHome) / "autostart";
    auto home = platform::homeFolder();
    if (!home) return std::move(home).takeError();
    return *home / ".config" / "autostart";
}

Result<std::filesystem::path> XdgAutostartStore::entryPath() const {
    auto f = folder();
    if (!f) return std::move(f).takeError();
    return *f / kEntryName;
}

Result<std::string> XdgAutostartStore::executablePath() {
    if (options_.executablePath) return *options_.executablePath;
    auto path = platform::executablePath();
    if (!path) return std::move(path).takeError();
    const char* appImage = std::getenv("APPIMAGE");
    return launchPathOf(platform::pathText(*path),
                        appImage ? std::optional<std::string_view>(appImage) : std::nullopt);
}

Result<std::optional<std::string>> XdgAutostartStore::readCommand() {
    auto f = folder();
    if (!f) return std::move(f).takeError();
    // No autostart folder yet simply means no entry.
    DIR* dir = ::opendir(f->c_str());
    if (!dir) {
        const int error = errno;
        if (error == ENOENT) return std::optional<std::string>();
        return fail("Could not open " + platform::pathText(*f) + ": " + errnoText(error));
    }
    ::closedir(dir);

    std::ifstream file(*f / kEntryName, std::ios::binary);
    // A missing or unreadable entry file counts as no command, not as an error.
    if (!file) return std::optional<std::string>();
    std::ostringstream content;
    content << file.rdbuf();
    if (file.bad()) return std::optional<std::string>();
    return autostartCommand(content.str());
}

Status XdgAutostartStore::write(const std::string& executablePath) {
    auto f = folder();
    if (!f) return std::move(f).takeError();
    std::error_code error;
    // A folder that already exists is not an error.
    std::filesystem::create_directories(*f, error);
    if (error) return fail("Could not create " + platform::pathText(*f) + ": " + error.message());
    const std::string entry = autostartEntryText(executablePath);
    // The file is truncated, so any earlier entry is replaced whole.
    return platform::writeWholeFile(
        *f / kEntryName, {reinterpret_cast<const std::uint8_t*>(entry.data()), entry.size()});
}

Status XdgAutostartStore::remove() {
    // Turning the login item off never fails.
    if (auto path = entryPath()) {
        std::error_code ignored;
        std::filesystem::remove(*path, ignored);
    }
    return {};
}

std::unique_ptr<LoginItemStore> makePlatformLoginItemStore() {
    return std::make_unique<XdgAutostartStore>();
}

}  // namespace kb::services
