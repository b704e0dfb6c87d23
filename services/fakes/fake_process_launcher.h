#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "services/process_launcher.h"

namespace kb::services {

// Records every launch; answers with a chosen exit code, or fails to start.
class FakeProcessLauncher final : public ProcessLauncher {
  public:
    struct Launch {
        ProgramCall call;
        std::string input;
        bool detached = false;
    };

    Status startDetached(const std::string& program,
                         const std::vector<std::string>& arguments) override;
    Result<ProcessOutcome> run(const std::string& program,
                               const std::vector<std::string>& arguments,
                               std::string_view input) override;

    // The launcher's message for every following launch, until cleared with nullopt.
    void failToStart(std::optional<std::string> message) { startError_ = std::move(message); }
    void setExitCode(int code) { exitCode_ = code; }
    // Runs while the "child" runs, e.g. to look at a file handed to it.
    void whileRunning(std::function<void(const Launch&)> hook) { whileRunning_ = std::move(hook); }

    const std::vector<Launch>& launches() const { return launches_; }

  private:
    std::vector<Launch> launches_;
    std::optional<std::string> startError_;
    int exitCode_ = 0;
    std::function<void(const Launch&)> whileRunning_;
};

}  // namespace kb::services
