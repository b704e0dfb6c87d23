/*
 * Starts child processes on Windows without a console window, either detached or with a pipe
 * feeding standard input, waiting for the exit code. A bare program name is resolved by
 * findProgram, which searches the program's own folder, the system and Windows folders and the
 * absolute PATH entries. The full path then goes to CreateProcessW as the application name, while
 * windowsCommandLine builds the command line. Handle closes the pipe and process handles on every
 * return path of run().
 */
#include <windows.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "services/process_launcher.h"
#include "services/windows/win_text.h"
#include "services/windows_command_line.h"

namespace kb::services {

namespace {

// Owns one kernel handle. out() lets creating APIs write into it, and reset() closes it early,
// which run() uses to close pipe ends at the right moment. Both null and INVALID_HANDLE_VALUE
// count as empty.
class Handle {
  public:
    explicit Handle(HANDLE h = nullptr) : h_(h) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    HANDLE* out() { return &h_; }
    void reset() {
        if (h_ && h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
        h_ = nullptr;
    }

  private:
    HANDLE h_;
};

std::string lastError() {
    return win::errorText(GetLastError());
}

// A directory with the right name does not count.
bool isFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Both slash kinds count as separators. A name without either has no folder and yields an empty
// string, which findProgram skips.
std::wstring folderOf(const std::wstring& path) {
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// query is GetSystemDirectoryW or GetWindowsDirectoryW. A return of 0 means failure and one above
// MAX_PATH is the size needed; both give an empty folder, which the search skips.
template <class Query>
std::wstring systemFolder(Query query) {
    wchar_t buffer[MAX_PATH + 1];
    const UINT n = query(buffer, MAX_PATH + 1);
    return n > 0 && n <= MAX_PATH ? std::wstring(buffer, n) : std::wstring();
}

bool isAbsoluteFolder(const std::wstring& folder) {
    return (folder.size() >= 3 && folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/')) ||
           folder.starts_with(L"\\\\");
}

// A bare program name is looked for where CreateProcess looks (the program's own
// folder, the system folders, PATH), but never in the current directory: a file of the
// same name in whatever folder Kestrelbay was started from must not run in place of
// the system's tool.
bool isBareName(const std::wstring& program) {
    return program.find_first_of(L"\\/:") == std::wstring::npos;
}

std::optional<std::wstring> findProgram(std::wstring name) {
    // A name without a dot gets .exe added, so "tar" is looked up as tar.exe while "tool.cmd" is
    // looked up as written.
    if (name.find(L'.') == std::wstring::npos) name += L".exe";

    std::vector<std::wstring> folders;
    wchar_t self[MAX_PATH + 1];
    const DWORD selfLength = GetModuleFileNameW(nullptr, self, MAX_PATH + 1);
    // A length equal to the buffer size means the path was cut off, and the program's own folder
    // is then left out.
    if (selfLength > 0 && selfLength <= MAX_PATH) folders.push_back(folderOf({self, selfLength}));
    folders.push_back(systemFolder(GetSystemDirectoryW));
    folders.push_back(systemFolder(GetWindowsDirectoryW));
    // An unset PATH gives size 0 and an empty string, so no PATH folders are added.
    const DWORD pathSize = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    std::wstring path(pathSize, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), pathSize));
    for (std::size_t start = 0; start < path.size();) {
        std::size_t end = path.find(L';', start);
        if (end == std::wstring::npos) end = path.size();
        std::wstring folder = path.substr(start, end - start);
        // Quotes around an entry, as in "C:\Program Files\x", are removed so the folder can be
        // tested.
        std::erase(folder, L'"');
        // "." or another relative entry would bring the current directory back.
        if (isAbsoluteFolder(folder)) folders.push_back(std::move(folder));
        // An empty entry from ";;" yields an empty folder, which fails isAbsoluteFolder.
        start = end + 1;
    }
    // Folders are tried in the order they were collected, so the program's own folder comes before
    // the system folders and PATH.
    for (const std::wstring& folder : folders) {
        if (folder.empty()) continue;
        std::wstring candidate = folder;
        if (candidate.back() != L'\\' && candidate.back() != L'/') candidate += L'\\';
        candidate += name;
        if (isFile(candidate)) return candidate;
    }
    return std::nullopt;
}

// Every child starts without a console window.
Result<PROCESS_INFORMATION> create(const std::string& program,
                                   const std::vector<std::string>& arguments, STARTUPINFOW& startup,
                                   bool inheritHandles) {
    // Names with a folder are taken as they are.
    std::optional<std::wstring> found;
    // Only a bare name is searched for. Otherwise found stays empty, and CreateProcessW takes the
    // program from the first word of the command line.
    if (const std::wstring name = win::wide(program); isBareName(name)) {
        found = findProgram(name);
        if (!found) {
            return fail("Could not start " + program + ": " + win::errorText(ERROR_FILE_NOT_FOUND));
        }
    }
    std::wstring commandLine = win::wide(windowsCommandLine(program, arguments));
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(found ? found->c_str() : nullptr, commandLine.data(), nullptr, nullptr,
                        inheritHandles, CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, nullptr,
                        nullptr, &startup, &info)) {
        // Taken first, while GetLastError still describes the failed call.
        const std::string reason = lastError();
        return fail("Could not start " + program + ": " + reason);
    }
    return info;
}

class WinProcessLauncher final : public ProcessLauncher {
  public:
    Status startDetached(const std::string& program,
                         const std::vector<std::string>& arguments) override {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        // No handles are inherited. Both returned handles are closed at once, so the child runs on
        // with nothing here tracking it.
        auto info = create(program, arguments, startup, false);
        if (!info) return std::move(info).takeError();
        CloseHandle(info->hThread);
        CloseHandle(info->hProcess);
        return {};
    }

    Result<ProcessOutcome> run(const std::string& program,
                               const std::vector<std::string>& arguments,
                               std::string_view input) override {
        // Both pipe ends start out inheritable; the write end is made private right after
        // creation.
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        Handle inputRead;
        Handle inputWrite;
        if (!CreatePipe(inputRead.out(), inputWrite.out(), &inherit, 0)) {
            const std::string reason = lastError();
            return fail("Could not start " + program +
                        ": could not make the input pipe: " + reason);
        }
        // Only the child's end is inherited; ours must close for the child to see the end.
        SetHandleInformation(inputWrite.get(), HANDLE_FLAG_INHERIT, 0);

        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = inputRead.get();
        startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        auto info = create(program, arguments, startup, true);
        if (!info) return std::move(info).takeError();
        Handle process(info->hProcess);
        CloseHandle(info->hThread);
        // This process's copy of the read end is closed once the child holds its own. Only then
        // does closing inputWrite give the child the end of its input.
        inputRead.reset();

        std::string writeError;
        // Input is written in chunks of at most 1 MiB, and a partial write just moves past the
        // bytes taken. A failed write stops the feeding, but the child is still waited for, and
        // the write error is reported only after that.
        while (!input.empty()) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(input.size(), 1u << 20));
            DWORD written = 0;
            if (!WriteFile(inputWrite.get(), input.data(), chunk, &written, nullptr)) {
                writeError = "Could not write to the child process: " + lastError();
                break;
            }
            if (written == 0) {
                writeError = "Could not write to the child process: no byte was accepted";
                break;
            }
            input.remove_prefix(written);
        }
        // Closing the write end ends the child's input. This has to happen before the wait, or a
        // child that reads to the end would never exit.
        inputWrite.reset();

        if (WaitForSingleObject(process.get(), INFINITE) == WAIT_FAILED) {
            return fail("Could not wait for the child process: " + lastError());
        }
        if (!writeError.empty()) return fail(writeError);
        DWORD exitCode = 0;
        if (!GetExitCodeProcess(process.get(), &exitCode)) {
            return fail("Could not wait for the child process: " + lastError());
        }
        // The child writes to the inherited standard handles; nothing is collected here.
        return ProcessOutcome{static_cast<int>(exitCode), {}};
    }
};

}  // namespace

std::unique_ptr<ProcessLauncher> makePlatformProcessLauncher() {
    return std::make_unique<WinProcessLauncher>();
}

}  // namespace kb::services
