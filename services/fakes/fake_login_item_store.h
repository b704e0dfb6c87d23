/*
 * An in-memory LoginItemStore for tests. The executable path is fixed at construction. write
 * stores runKeyValue of the path it is given, and readCommand returns that value. Each operation
 * checks its own failure messages: failOpen affects reading, writing and removing, failWrite
 * affects only write, and failExecutablePath affects only executablePath.
 */
#pragma once

#include <optional>
#include <string>

#include "services/login_item.h"

namespace kb::services {

// A login item held in memory; every operation can be told to fail.
class FakeLoginItemStore final : public LoginItemStore {
  public:
    explicit FakeLoginItemStore(std::string executable) : executable_(std::move(executable)) {}

    Result<std::string> executablePath() override {
        if (executableError_) return fail(*executableError_);
        return executable_;
    }
    Result<std::optional<std::string>> readCommand() override {
        if (openError_) return fail(*openError_);
        return command_;
    }
    Status write(const std::string& executablePath) override {
        if (openError_) return fail(*openError_);
        // The open failure is checked first, so with both set, write reports the open message.
        if (writeError_) return fail(*writeError_);
        command_ = runKeyValue(executablePath);
        return {};
    }
    Status remove() override {
        if (openError_) return fail(*openError_);
        // Removing when no command is stored still succeeds.
        command_.reset();
        return {};
    }

    std::optional<std::string>& command() { return command_; }
    void failExecutablePath(std::optional<std::string> message) {
        executableError_ = std::move(message);
    }
    void failOpen(std::optional<std::string> message) { openError_ = std::move(message); }
    void failWrite(std::optional<std::string> message) { writeError_ = std::move(message); }

  private:
    std::string executable_;
    std::optional<std::string> command_;
    std::optional<std::string> executableError_;
    std::optional<std::string> openError_;
    std::optional<std::string> writeError_;
};

}  // namespace kb::services
