/*
 * Fakes both ways of starting a program: each call is recorded first, so a launch that fails to
 * start still appears in launches(), and run answers with the chosen exit code and empty error
 * output.
 */
#include "services/fakes/fake_process_launcher.h"

namespace kb::services {

Status FakeProcessLauncher::startDetached(const std::string& program,
                                          const std::vector<std::string>& arguments) {
    launches_.push_back({{program, arguments}, {}, true});
    if (startError_) return fail(*startError_);
    // The hook sees the entry just stored, while the call is still in progress.
    if (whileRunning_) whileRunning_(launches_.back());
    return {};
}

Result<ProcessOutcome> FakeProcessLauncher::run(const std::string& program,
                                                const std::vector<std::string>& arguments,
                                                std::string_view input) {
    launches_.push_back({{program, arguments}, std::string(input), false});
    if (startError_) return fail(*startError_);
    if (whileRunning_) whileRunning_(launches_.back());
    return ProcessOutcome{exitCode_, {}};
}

}  // namespace kb::services
