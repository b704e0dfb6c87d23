#include "shell/shell_bridge.h"

#include <QMetaObject>
#include <utility>

#include "shell/command_table.h"
#include "shell/event_bus.h"

namespace kb::shell {

ShellBridge::ShellBridge(const CommandTable& commands, EventBus& events, QObject* parent)
    : QObject(parent), commands_(commands), events_(events) {}

ShellBridge::~ShellBridge() {
    closed_ = true;
    {
        std::lock_guard lock(liveness_->mutex);
        liveness_->alive = false;
    }
    // The command on the worker ends first; the ones waiting for it never run.
    worker_.stop();
    // Answered calls keep their answer; the rest never ran or have not finished. Each
    // callback may submit again (answered at once with the same failure) but nothing new
    // is queued.
    while (!answers_.empty()) deliverNext();
    if (inFlight_)
        std::exchange(inFlight_, nullptr)(CommandAnswer::failure(std::string(kShellClosed)));
    while (!onWorker_.empty()) {
        auto onAnswer = std::move(onWorker_.begin()->second);
        onWorker_.erase(onWorker_.begin());
        onAnswer(CommandAnswer::failure(std::string(kShellClosed)));
    }
    markerWaiting_ = nullptr;
    while (!queue_.empty()) {
        auto onAnswer = std::move(queue_.front().onAnswer);
        queue_.pop_front();
        if (onAnswer) onAnswer(CommandAnswer::failure(std::string(kShellClosed)));  // not a marker
    }
}

void ShellBridge::submit(const std::string& windowLabel, std::string command, json::Value args,
                         AnswerHandler onAnswer, AnswerForm form) {
    if (closed_) {
        onAnswer(CommandAnswer::failure(std::string(kShellClosed)));
        return;
    }
    queue_.push_back(
        {windowLabel, std::move(command), std::move(args), std::move(onAnswer), {}, form});
    scheduleNext();
}

void ShellBridge::afterCallsSoFar(std::function<void()> callback) {
    if (closed_) return;
    QueuedCall marker;
    marker.marker = std::move(callback);
    queue_.push_back(std::move(marker));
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
    if (call.marker) {
        if (!onWorker_.empty()) {
            // Held, with the calls behind it, until the worker has answered them.
            markerWaiting_ = std::move(call.marker);
            return;
        }
        // Posted behind the deliveries of the earlier answers, so it runs after them.
        running_ = false;
        QMetaObject::invokeMethod(this, std::move(call.marker), Qt::QueuedConnection);
        scheduleNext();
        return;
    }
    if (commands_.answersLater(call.command)) {
        runAnsweringLater(std::move(call));
        return;
    }
    if (commands_.runsOnWorker(call.command)) {
        runOnWorker(std::move(call));
        running_ = false;
        scheduleNext();
        return;
    }
    CommandAnswer answer =
        commands_.call(call.command, call.args, CallContext{call.windowLabel}, call.form);
    running_ = false;
    // Answers reach the view asynchronously, after the command has fully returned. One
    // delivery is posted per answer, and each takes the oldest, so order is kept.
    answers_.push_back({std::move(answer), std::move(call.onAnswer)});
    QMetaObject::invokeMethod(
        this, [this] { deliverNext(); }, Qt::QueuedConnection);
    scheduleNext();
}

void ShellBridge::runAnsweringLater(QueuedCall call) {
    // The command works off this thread (a download) and answers from there; the next
    // call starts only once it has. An answer that comes after the bridge has gone is
    // dropped: the destructor has answered the call already.
    inFlight_ = std::move(call.onAnswer);
    commands_.start(call.command, call.args, CallContext{call.windowLabel},
                    [this, liveness = liveness_](CommandAnswer answer) {
                        std::lock_guard lock(liveness->mutex);
                        if (!liveness->alive) return;
                        auto shared = std::make_shared<CommandAnswer>(std::move(answer));
                        QMetaObject::invokeMethod(
                            this, [this, shared] { finishLater(std::move(*shared)); },
                            Qt::QueuedConnection);
                    });
}

void ShellBridge::finishLater(CommandAnswer answer) {
    running_ = false;
    answers_.push_back({std::move(answer), std::move(inFlight_)});
    inFlight_ = nullptr;
    deliverNext();
    scheduleNext();
}

void ShellBridge::runOnWorker(QueuedCall call) {
    const std::uint64_t id = nextWorkerCall_++;
    onWorker_.emplace(id, std::move(call.onAnswer));
    worker_.post([this, id, command = std::move(call.command), args = std::move(call.args),
                  context = CallContext{call.windowLabel}, form = call.form] {
        auto answer = std::make_shared<CommandAnswer>(commands_.call(command, args, context, form));
        // Dropped with the bridge's other posted work if the bridge goes first; its
        // destructor answers the call then.
        QMetaObject::invokeMethod(
            this, [this, id, answer] { finishOnWorker(id, std::move(*answer)); },
            Qt::QueuedConnection);
    });
}

void ShellBridge::finishOnWorker(std::uint64_t id, CommandAnswer answer) {
    auto it = onWorker_.find(id);
    if (it == onWorker_.end()) return;
    answers_.push_back({std::move(answer), std::move(it->second)});
    onWorker_.erase(it);
    deliverNext();
    if (onWorker_.empty() && markerWaiting_) {
        running_ = false;
        QMetaObject::invokeMethod(this, std::exchange(markerWaiting_, nullptr),
                                  Qt::QueuedConnection);
        scheduleNext();
    }
}

void ShellBridge::deliverNext() {
    if (answers_.empty()) return;
    Answered next = std::move(answers_.front());
    answers_.pop_front();
    next.onAnswer(std::move(next.answer));
}

Status ShellBridge::listen(const std::string& windowLabel, const std::string& event,
                           Listener listener) {
    return events_.listen(windowLabel, event, std::move(listener));
}

Status ShellBridge::emitToViews(const std::string& event, json::Value payload) {
    return events_.emitToViews(event, std::move(payload));
}

Status ShellBridge::emitTo(const std::string& windowLabel, const std::string& event,
                           json::Value payload) {
    return events_.emitTo(windowLabel, event, std::move(payload));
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
