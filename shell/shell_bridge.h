#pragma once

#include <QObject>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "codec/json.h"
#include "codec/result.h"
#include "protocol/command_answer.h"
#include "protocol/shell_port.h"
#include "protocol/store_access.h"
#include "shell/command_worker.h"

namespace kb::shell {

class CommandTable;

class EventBus;

// The views' way into the shell: queues named command calls and starts them one at a
// time, in arrival order, on the main thread. A command that waits on a child process
// or the keyring runs on the bridge's worker thread instead, one such command after
// another in arrival order; the calls after it go on meanwhile, so no face and no
// window waits for it.
//
// Every call is answered exactly once. While the bridge lives the answer arrives
// asynchronously, after the command has fully returned. When the bridge is destroyed no
// caller is left waiting: inside the destructor, answers not yet delivered are delivered
// and calls that never ran fail with kShellClosed, so a coroutine suspended on a call
// resumes and ends instead of leaking its frame. A call submitted from then on fails the
// same way, synchronously.
class ShellBridge : public QObject, public ShellPort {
    Q_OBJECT
  public:
    static constexpr std::string_view kShellClosed = "The shell has closed";

    ShellBridge(const CommandTable& commands, EventBus& events, QObject* parent = nullptr);
    ~ShellBridge() override;

    // Answers are JSON unless the caller asks for the in-process form (a capture's frame
    // as it is).
    void submit(const std::string& windowLabel, std::string command, json::Value args,
                AnswerHandler onAnswer, AnswerForm form = AnswerForm::Json) override;

    // Events go through the bus, which checks each window's grants.
    Status listen(const std::string& windowLabel, const std::string& event,
                  Listener listener) override;
    Status emitToViews(const std::string& event, json::Value payload) override;
    Status emitTo(const std::string& windowLabel, const std::string& event,
                  json::Value payload) override;

    EventBus& events() { return events_; }

    // Runs `callback` on the main thread once every call submitted so far has been
    // answered and its answer delivered: after the views' start-up calls, the views are
    // ready for events that act on what those calls loaded.
    void afterCallsSoFar(std::function<void()> callback);

    // Named views of a window's inner state, for tests driving the running program and
    // for a window back-end that shows a view's content itself (a desktop notification).
    void registerStateProvider(const std::string& windowLabel, const std::string& name,
                               StateProvider provider) override;
    const StateProvider* findStateProvider(const std::string& windowLabel,
                                           const std::string& name) const;

    // The local store the views share; registered once by the view program.
    void registerStoreAccess(StoreAccess access) override { storeAccess_ = std::move(access); }
    const StoreAccess* storeAccess() const { return storeAccess_.get ? &storeAccess_ : nullptr; }

  private:
    struct QueuedCall {
        std::string windowLabel;
        std::string command;
        json::Value args;
        std::function<void(CommandAnswer)> onAnswer;
        std::function<void()> marker;  // set for afterCallsSoFar: no command runs
        AnswerForm form = AnswerForm::Json;
    };
    struct Answered {
        CommandAnswer answer;
        std::function<void(CommandAnswer)> onAnswer;
    };
    // Whether answers from another thread may still reach the bridge.
    struct Liveness {
        std::mutex mutex;
        bool alive = true;
    };
    void scheduleNext();
    void runNext();
    void runAnsweringLater(QueuedCall call);
    void finishLater(CommandAnswer answer);
    void runOnWorker(QueuedCall call);
    void finishOnWorker(std::uint64_t id, CommandAnswer answer);
    void deliverNext();

    const CommandTable& commands_;
    EventBus& events_;
    // Calls waiting to run, and answers waiting to be delivered; both in order.
    std::deque<QueuedCall> queue_;
    std::deque<Answered> answers_;
    bool running_ = false;
    bool scheduled_ = false;
    bool closed_ = false;
    // The call of a command that answers later, while it runs.
    std::function<void(CommandAnswer)> inFlight_;
    // Calls handed to the worker and not answered yet, by their number (oldest first),
    // and an afterCallsSoFar callback that waits until they have all answered.
    std::map<std::uint64_t, std::function<void(CommandAnswer)>> onWorker_;
    std::uint64_t nextWorkerCall_ = 0;
    std::function<void()> markerWaiting_;
    CommandWorker worker_;
    std::shared_ptr<Liveness> liveness_ = std::make_shared<Liveness>();
    std::map<std::pair<std::string, std::string>, StateProvider> stateProviders_;
    StoreAccess storeAccess_;
};

}  // namespace kb::shell
