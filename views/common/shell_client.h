#pragma once

#include <QCoroTask>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "codec/json.h"
#include "codec/result.h"
#include "shell/command_answer.h"

namespace kb::shell {
class ShellBridge;
}

namespace kb::views {

using shell::CommandAnswer;

struct DisplayInfo {
    std::uint64_t index = 0;
    std::string name;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct CaptureResult {
    std::uint64_t displayIndex = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string dataUrl;
};

// A view's typed way to the shell's named commands and events. Every call is
// asynchronous and answered once.
class ShellClient {
  public:
    ShellClient(shell::ShellBridge& bridge, std::string windowLabel);

    const std::string& windowLabel() const { return label_; }

    QCoro::Task<CommandAnswer> invoke(std::string command, json::Value args = {});

    QCoro::Task<Result<std::vector<DisplayInfo>>> listDisplays();
    QCoro::Task<Result<CaptureResult>> captureDisplay(std::uint64_t displayIndex);

    // Listening is granted per window; the notify view is refused.
    Status listen(const std::string& event, std::function<void(const json::Value&)> listener);
    Status emitToViews(const std::string& event, json::Value payload = {});
    Status emitTo(const std::string& windowLabel, const std::string& event,
                  json::Value payload = {});

    // Exposes a named piece of view state to the test control socket.
    void exposeState(const std::string& name, std::function<json::Value()> provider);

  private:
    shell::ShellBridge& bridge_;
    std::string label_;
};

// Decoders for answers, exposed for tests.
Result<std::vector<DisplayInfo>> decodeDisplayList(const json::Value& value);
Result<CaptureResult> decodeCaptureResult(json::Value&& value);

}  // namespace kb::views
