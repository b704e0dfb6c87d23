#include <windows.h>

#include <algorithm>

#include "services/process_launcher.h"
#include "services/windows/win_text.h"
#include "services/windows_command_line.h"

namespace kb::services {

namespace {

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

// Every child starts without a console window.
Result<PROCESS_INFORMATION> create(const std::string& program,
                                   const std::vector<std::string>& arguments, STARTUPINFOW& startup,
                                   bool inheritHandles) {
    std::wstring commandLine = win::wide(windowsCommandLine(program, arguments));
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, inheritHandles,
                        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup,
                        &info)) {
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
        auto info = create(program, arguments, startup, false);
        if (!info) return std::move(info).takeError();
        CloseHandle(info->hThread);
        CloseHandle(info->hProcess);
        return {};
    }

    Result<ProcessOutcome> run(const std::string& program,
                               const std::vector<std::string>& arguments,
                               std::string_view input) override {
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
        inputRead.reset();

        std::string writeError;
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
