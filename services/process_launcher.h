#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "codec/result.h"

namespace kb::services {

// A program and its argument vector, as the launcher takes them.
struct ProgramCall {
    std::string program;
    std::vector<std::string> arguments;
    bool operator==(const ProgramCall&) const = default;
};

struct ProcessOutcome {
    int exitCode = 0;
    std::string standardError;
};

// Starts child programs with an argument vector, never through a shell, and without a
// console window. One back-end per OS, plus a fake that records launches.
class ProcessLauncher {
  public:
    virtual ~ProcessLauncher() = default;

    // Starts the program and returns at once, without waiting for it.
    virtual Status startDetached(const std::string& program,
                                 const std::vector<std::string>& arguments) = 0;

    // Runs the program to its end, writing `input` to its standard input and then
    // closing it. Fails with the launcher's message when the program cannot start.
    virtual Result<ProcessOutcome> run(const std::string& program,
                                       const std::vector<std::string>& arguments,
                                       std::string_view input) = 0;
};

std::unique_ptr<ProcessLauncher> makePlatformProcessLauncher();

}  // namespace kb::services
