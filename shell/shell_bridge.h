#pragma once

#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <map>
#include <string>

#include "codec/json.h"
#include "codec/result.h"
#include "shell_client/command_answer.h"
#include "shell_client/store_access.h"

namespace kb::shell {

class CommandTable;

class EventBus;

// One outstanding command call; `answered` fires exactly once.
class PendingCall : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    bool isAnswered() const { return answered_; }
    const CommandAnswer& answer() const { return answer_; }
    CommandAnswer takeAnswer() { return std::move(answer_); }
    void resolve(CommandAnswer answer);

  signals:
    void answered();

  private:
    CommandAnswer answer_;
    bool answered_ = false;
};

// The views' way into the shell: queues named command calls and runs them one at a
// time, in arrival order, on the main thread. Answers always arrive asynchronously.
class ShellBridge : public QObject {
    Q_OBJECT
  public:
    ShellBridge(const CommandTable& commands, EventBus& events, QObject* parent = nullptr);

    // The returned call is owned by the bridge until it is answered; then by the caller,
    // who deletes it (deleteLater) after reading the answer.
    PendingCall* submit(const std::string& windowLabel, std::string command, json::Value args);
    void submit(const std::string& windowLabel, std::string command, json::Value args,
                std::function<void(CommandAnswer)> onAnswer);

    EventBus& events() { return events_; }

    // Named views of a window's inner state, for tests driving the running program.
    using StateProvider = std::function<json::Value()>;
    void registerStateProvider(const std::string& windowLabel, const std::string& name,
                               StateProvider provider);
    const StateProvider* findStateProvider(const std::string& windowLabel,
                                           const std::string& name) const;

    // The local store the views share; registered once by the view program.
    void registerStoreAccess(StoreAccess access) { storeAccess_ = std::move(access); }
    const StoreAccess* storeAccess() const { return storeAccess_.get ? &storeAccess_ : nullptr; }

  private:
    struct QueuedCall {
        std::string windowLabel;
        std::string command;
        json::Value args;
        std::function<void(CommandAnswer)> onAnswer;
    };
    void scheduleNext();
    void runNext();

    const CommandTable& commands_;
    EventBus& events_;
    std::deque<QueuedCall> queue_;
    bool running_ = false;
    bool scheduled_ = false;
    std::map<std::pair<std::string, std::string>, StateProvider> stateProviders_;
    StoreAccess storeAccess_;
};

}  // namespace kb::shell
