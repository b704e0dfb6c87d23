#include "shell/shell_bridge.h"

#include <QMetaObject>

#include "shell/command_table.h"

namespace kb::shell {

void PendingCall::resolve(CommandAnswer answer) {
    if (answered_) return;
    answer_ = std::move(answer);
    answered_ = true;
    emit answered();
}

ShellBridge::ShellBridge(const CommandTable& commands, EventBus& events, QObject* parent)
    : QObject(parent), commands_(commands), events_(events) {}

PendingCall* ShellBridge::submit(const std::string& windowLabel, std::string command,
                                 json::Value args) {
    auto* call = new PendingCall(this);
    QPointer<PendingCall> guard(call);
    submit(windowLabel, std::move(command), std::move(args), [guard](CommandAnswer answer) {
        if (!guard) return;
        guard->setParent(nullptr);
        guard->resolve(std::move(answer));
    });
    return call;
}

void ShellBridge::submit(const std::string& windowLabel, std::string command, json::Value args,
                         std::function<void(CommandAnswer)> onAnswer) {
    queue_.push_back({windowLabel, std::move(command), std::move(args), std::move(onAnswer)});
    scheduleNext();
}

void ShellBridge::scheduleNext() {
    if (scheduled_ || running_ || queue_.empty()) return;
    scheduled_ = true;
    QMetaObject::invokeMethod(
        this, [this] { runNext(); }, Qt::QueuedConnection);
}

void ShellBridge::runNext() {
    scheduled_ = false;
    // A command that spins a nested event loop (a native dialog) must not let the next
    // call start inside it: calls run strictly one after another.
    if (running_ || queue_.empty()) return;
    running_ = true;
    QueuedCall call = std::move(queue_.front());
    queue_.pop_front();
    CommandAnswer answer = commands_.call(call.command, call.args, CallContext{call.windowLabel});
    running_ = false;
    // Answers reach the view asynchronously, after the command has fully returned.
    auto shared = std::make_shared<CommandAnswer>(std::move(answer));
    auto onAnswer = std::move(call.onAnswer);
    QMetaObject::invokeMethod(
        this, [onAnswer, shared] { onAnswer(std::move(*shared)); }, Qt::QueuedConnection);
    scheduleNext();
}

void ShellBridge::registerStateProvider(const std::string& windowLabel, const std::string& name,
                                        StateProvider provider) {
    stateProviders_[{windowLabel, name}] = std::move(provider);
}

const ShellBridge::StateProvider* ShellBridge::findStateProvider(const std::string& windowLabel,
                                                                 const std::string& name) const {
    auto it = stateProviders_.find({windowLabel, name});
    return it == stateProviders_.end() ? nullptr : &it->second;
}

}  // namespace kb::shell
