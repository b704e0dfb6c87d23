#pragma once

#include <memory>

#include "services/process_launcher.h"

namespace kb::services {

// posix_spawnp with an argument vector. `run` gives the child a pipe for standard
// input, /dev/null for standard output and an anonymous file for standard error, so a
// child that leaves a daemon holding those descriptors (xclip, wl-copy) cannot keep
// `run` waiting: only the direct child's exit is waited for. Children started detached
// are reaped by one thread of the launcher's, which it stops and joins when it goes;
// a child still running then is left to the system.
class PosixProcessLauncher final : public ProcessLauncher {
  public:
    PosixProcessLauncher();
    ~PosixProcessLauncher() override;

    Status startDetached(const std::string& program,
                         const std::vector<std::string>& arguments) override;
    Result<ProcessOutcome> run(const std::string& program,
                               const std::vector<std::string>& arguments,
                               std::string_view input) override;

    class ChildReaper;

  private:
    std::unique_ptr<ChildReaper> reaper_;
};

}  // namespace kb::services
