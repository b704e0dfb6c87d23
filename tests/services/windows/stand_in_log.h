#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "codec/base64.h"
#include "codec/json.h"
#include "native_test_support.h"

namespace kb::services::testing {

// The folder of the running test program; the stand-in tools are built around it.
inline std::filesystem::path testProgramFolder() {
    wchar_t self[MAX_PATH + 1];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH + 1);
    return std::filesystem::path(std::wstring(self, n)).parent_path();
}

// Sets (or, with nullptr, removes) a variable of the process environment, which the
// children inherit, for one test.
class ScopedWinEnv {
  public:
    ScopedWinEnv(std::wstring name, const wchar_t* value) : name_(std::move(name)) {
        const DWORD size = GetEnvironmentVariableW(name_.c_str(), nullptr, 0);
        if (size > 0) {
            std::wstring old(size, L'\0');
            old.resize(GetEnvironmentVariableW(name_.c_str(), old.data(), size));
            previous_ = std::move(old);
        }
        SetEnvironmentVariableW(name_.c_str(), value);
    }
    ~ScopedWinEnv() {
        SetEnvironmentVariableW(name_.c_str(), previous_ ? previous_->c_str() : nullptr);
    }
    ScopedWinEnv(const ScopedWinEnv&) = delete;
    ScopedWinEnv& operator=(const ScopedWinEnv&) = delete;
    const std::optional<std::wstring>& previous() const { return previous_; }

  private:
    std::wstring name_;
    std::optional<std::wstring> previous_;
};

// powershell.exe and clip.exe, which Wine lacks, found through PATH for one test.
class StandInsOnPath {
  public:
    StandInsOnPath() : path_(L"PATH", nullptr) {
        const std::wstring folder = (testProgramFolder() / "stand-ins").wstring();
        const std::wstring path = folder + L";" + path_.previous().value_or(L"");
        SetEnvironmentVariableW(L"PATH", path.c_str());
    }

  private:
    ScopedWinEnv path_;
};

// How one run of the stand-in tool was started, as it wrote it down.
struct StandInRun {
    std::string tool;
    unsigned long processId = 0;
    unsigned long parentProcessId = 0;
    std::string commandLine;
    std::vector<std::string> arguments;     // CommandLineToArgvW
    std::vector<std::string> crtArguments;  // the C runtime's reading
    std::optional<std::string> input;       // nothing when stdin was no pipe
    bool hasConsole = false;
    bool consoleWindow = false;
    std::vector<unsigned long> consoleProcesses;
};

inline std::vector<std::string> strings(const json::Value& list) {
    std::vector<std::string> out;
    for (const json::Value& v : list.asArray()) out.push_back(v.asString());
    return out;
}

// Points the stand-in tools started from this test at a fresh log, with an exit code,
// and reads back what they wrote.
class StandIn {
  public:
    StandIn() {
        SetEnvironmentVariableW(L"KB_STAND_IN_LOG", log_.c_str());
        exitWith(0);
    }
    ~StandIn() {
        release();
        SetEnvironmentVariableW(L"KB_STAND_IN_LOG", nullptr);
        SetEnvironmentVariableW(L"KB_STAND_IN_EXIT", nullptr);
        SetEnvironmentVariableW(L"KB_STAND_IN_HOLD", nullptr);
    }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    void exitWith(unsigned long code) {
        SetEnvironmentVariableW(L"KB_STAND_IN_EXIT", std::to_wstring(code).c_str());
    }
    // The tools keep running until release().
    void hold() { SetEnvironmentVariableW(L"KB_STAND_IN_HOLD", holdFile_.c_str()); }
    void release() { std::ofstream(holdFile_) << "go"; }

    std::vector<StandInRun> runs() const {
        std::vector<StandInRun> runs;
        std::istringstream lines(readText(log_));
        std::string line;
        while (std::getline(lines, line)) {
            auto parsed = json::parse(line);
            if (!parsed) continue;
            const json::Value& v = *parsed;
            StandInRun run;
            run.tool = v["tool"].asString();
            run.processId = static_cast<unsigned long>(v["processId"].asNumber());
            run.parentProcessId = static_cast<unsigned long>(v["parentProcessId"].asNumber());
            run.commandLine = v["commandLine"].asString();
            run.arguments = strings(v["arguments"]);
            run.crtArguments = strings(v["crtArguments"]);
            if (v["input"].isString()) {
                auto bytes = base64::decode(v["input"].asString());
                if (bytes) run.input = std::string(bytes->begin(), bytes->end());
            }
            run.hasConsole = v["hasConsole"].asBool();
            run.consoleWindow = v["consoleWindow"].asBool();
            for (const json::Value& p : v["consoleProcesses"].asArray())
                run.consoleProcesses.push_back(static_cast<unsigned long>(p.asNumber()));
            runs.push_back(std::move(run));
        }
        return runs;
    }

    // Waits until `count` runs were written down (detached tools write theirs later).
    std::vector<StandInRun> waitForRuns(std::size_t count) const {
        for (int i = 0; i < 300 && runs().size() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return runs();
    }

  private:
    TempFolder folder_;
    std::filesystem::path log_ = folder_.path() / "runs.jsonl";
    std::filesystem::path holdFile_ = folder_.path() / "release";
};

}  // namespace kb::services::testing
