#pragma once

#include <functional>
#include <string>

#include "codec/json.h"
#include "codec/result.h"
#include "protocol/command_answer.h"
#include "protocol/store_access.h"

namespace kb {

// What the views need of the shell: named command calls answered once, events, and the
// test hooks. The shell's bridge implements it; the views' client is written against it
// alone, so the views never see how the shell runs a command.
class ShellPort {
  public:
    using AnswerHandler = std::function<void(CommandAnswer)>;
    using Listener = std::function<void(const json::Value&)>;
    using StateProvider = std::function<json::Value()>;

    virtual ~ShellPort() = default;

    // Queues a call; `onAnswer` runs exactly once, on the main thread, possibly before
    // submit returns when the shell has closed.
    virtual void submit(const std::string& windowLabel, std::string command, json::Value args,
                        AnswerHandler onAnswer, AnswerForm form = AnswerForm::Json) = 0;

    virtual Status listen(const std::string& windowLabel, const std::string& event,
                          Listener listener) = 0;
    virtual Status emitToViews(const std::string& event, json::Value payload) = 0;
    virtual Status emitTo(const std::string& windowLabel, const std::string& event,
                          json::Value payload) = 0;

    // Named views of a window's inner state, and the views' local store, for tests
    // driving the running program through the control socket.
    virtual void registerStateProvider(const std::string& windowLabel, const std::string& name,
                                       StateProvider provider) = 0;
    virtual void registerStoreAccess(StoreAccess access) = 0;
};

}  // namespace kb
