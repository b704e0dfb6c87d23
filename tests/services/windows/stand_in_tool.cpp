// A stand-in for the Windows tools the program starts (powershell.exe, explorer.exe):
// it writes down how it was started and ends with the exit code it is told to. Built
// under the tool's name next to the tests, where CreateProcess looks first.
//
// Told through the environment, which it inherits from the test:
//   KB_STAND_IN_LOG   file to which one JSON line per run is appended
//   KB_STAND_IN_EXIT  exit code (0 when unset)
//   KB_STAND_IN_HOLD  a file; the tool ends only once it exists (at most 30 s)
// Each line holds the command line, the arguments as CommandLineToArgvW and as the C
// runtime read them, the standard input (Base64) when it is a pipe, and the processes
// sharing the tool's console.
#include <windows.h>
// After windows.h.
#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "codec/base64.h"
#include "codec/json.h"
#include "services/text.h"

namespace {

std::string utf8(std::wstring_view w) {
    return kb::services::text::utf8FromUtf16(
        std::u16string_view(reinterpret_cast<const char16_t*>(w.data()), w.size()));
}

std::wstring environment(const wchar_t* name) {
    wchar_t buffer[4096];
    const DWORD n = GetEnvironmentVariableW(name, buffer, 4096);
    return n > 0 && n < 4096 ? std::wstring(buffer, n) : std::wstring();
}

kb::json::Value argumentList(int count, wchar_t** arguments) {
    kb::json::Value::Array list;
    for (int i = 1; i < count; ++i) list.emplace_back(utf8(arguments[i]));
    return kb::json::Value(std::move(list));
}

DWORD parentProcessId() {
    DWORD parent = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == GetCurrentProcessId()) parent = entry.th32ParentProcessID;
    }
    CloseHandle(snapshot);
    return parent;
}

kb::json::Value standardInput() {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    // Only a pipe is read: a console or nothing would block or fail.
    if (input == nullptr || input == INVALID_HANDLE_VALUE || GetFileType(input) != FILE_TYPE_PIPE)
        return nullptr;
    std::vector<std::uint8_t> bytes;
    char buffer[65536];
    DWORD n = 0;
    while (ReadFile(input, buffer, sizeof buffer, &n, nullptr) && n > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    return kb::base64::encode(bytes);
}

void appendLine(const std::wstring& path, const std::string& line) {
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const wchar_t* commandLine = GetCommandLineW();
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(commandLine, &count);

    wchar_t self[MAX_PATH];
    const DWORD selfLength = GetModuleFileNameW(nullptr, self, MAX_PATH);

    DWORD consoleProcesses[64];
    const DWORD attached = GetConsoleProcessList(consoleProcesses, 64);
    kb::json::Value::Array console;
    for (DWORD i = 0; i < attached && i < 64; ++i) console.emplace_back(consoleProcesses[i]);

    kb::json::Value record = kb::json::Value::object({
        {"tool", utf8(std::wstring_view(self, selfLength))},
        {"processId", GetCurrentProcessId()},
        {"parentProcessId", parentProcessId()},
        {"commandLine", utf8(commandLine)},
        {"arguments", argumentList(count, arguments)},
        {"crtArguments", argumentList(argc, argv)},
        {"input", standardInput()},
        {"hasConsole", attached > 0},
        {"consoleWindow", GetConsoleWindow() != nullptr},
        {"consoleProcesses", kb::json::Value(std::move(console))},
    });
    LocalFree(arguments);

    const std::wstring log = environment(L"KB_STAND_IN_LOG");
    if (!log.empty()) appendLine(log, kb::json::write(record) + "\n");

    const std::wstring hold = environment(L"KB_STAND_IN_HOLD");
    for (int i = 0; !hold.empty() && i < 300; ++i) {
        if (GetFileAttributesW(hold.c_str()) != INVALID_FILE_ATTRIBUTES) break;
        Sleep(100);
    }
    const std::wstring exitCode = environment(L"KB_STAND_IN_EXIT");
    return exitCode.empty() ? 0 : static_cast<int>(std::wcstoul(exitCode.c_str(), nullptr, 10));
}
