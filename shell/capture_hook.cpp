/*
 * Carries capture-key events from the platform hook thread to a signal thread that runs the
 * trigger. The hook procedure reaches the channel only through the process-wide sender slot,
 * guarded by senderLock. install() claims the slot and starts both threads. stop() clears the
 * slot, closes the channel, stops the hook and joins both threads, in that order. Only one
 * CaptureHook at a time holds the slot.
 */
#include "shell/capture_hook.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>

namespace kb::shell {

// An unbounded channel of key time stamps; closing it ends the receiver.
class SignalChannel {
  public:
    void send(KeyTime time) {
        {
            std::lock_guard lock(mutex_);
            // Once the channel is closed, sends are dropped instead of queued.
            if (closed_) return;
            pending_.push_back(time);
        }
        ready_.notify_one();
    }
    // The next signal, or nothing once the channel is closed.
    std::optional<KeyTime> receive() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return closed_ || !pending_.empty(); });
        // Closing wins over pending signals: any still queued are thrown away.
        if (closed_) return std::nullopt;
        const KeyTime time = pending_.front();
        pending_.pop_front();
        return time;
    }
    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        ready_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<KeyTime> pending_;
    bool closed_ = false;
};

namespace {

// The process-wide sending end: the Windows hook procedure has no other way to reach it.
std::mutex senderLock;
std::shared_ptr<SignalChannel> sender;

}  // namespace

HookDecision classifyHookKey(std::uint32_t virtualKey, HookModifiers modifiers, bool keyDown) {
    if (!keyDown) return {};
    // Ctrl+Shift with numpad 5, or with Clear (the code numpad 5 sends without Num Lock), signals
    // and lets the key through whether or not Alt is held. Print Screen with no modifiers signals
    // and is swallowed.
    if ((virtualKey == vk::kNumpad5 || virtualKey == vk::kClear) && modifiers.ctrl &&
        modifiers.shift) {
        return {true, false};
    }
    if (virtualKey == vk::kSnapshot && !modifiers.ctrl && !modifiers.shift && !modifiers.alt) {
        return {true, true};
    }
    return {};
}

bool applyCaptureHookRules(std::uint32_t virtualKey, HookModifiers modifiers, bool keyDown,
                           bool repeat, KeyTime time) {
    const HookDecision decision = classifyHookKey(virtualKey, modifiers, keyDown);
    if (decision.signal && !repeat) sendCaptureSignal(time);
    return decision.swallow;
}

void sendCaptureSignal(KeyTime time) {
    std::lock_guard lock(senderLock);
    if (sender) sender->send(time);
}

CaptureHook::CaptureHook(Trigger trigger, std::unique_ptr<PlatformCaptureHook> hook,
                         WriteError writeError)
    : trigger_(std::move(trigger)), hook_(std::move(hook)), writeError_(std::move(writeError)) {}

CaptureHook::~CaptureHook() {
    stop();
}

Status CaptureHook::install() {
    // Does nothing and reports success when already installed or when there is no platform hook.
    if (channel_ || !hook_) return {};
    auto channel = std::make_shared<SignalChannel>();
    {
        std::lock_guard lock(senderLock);
        // Another CaptureHook holds the slot, so this one stays uninstalled. channel_ stays null,
        // so stop() does nothing.
        if (sender) return {};
        sender = channel;
    }
    channel_ = channel;
    try {
        // Each thread gets its own copy of the channel and the trigger, plus the raw hook pointer.
        // hook_ must outlive hookThread_, which stop() ensures by joining before anything is
        // destroyed.
        signalThread_ = std::thread([channel, trigger = trigger_] {
            while (const std::optional<KeyTime> time = channel->receive()) trigger(*time);
        });
        hookThread_ =
            std::thread([hook = hook_.get(), writeError = writeError_] { hook->run(writeError); });
    } catch (const std::system_error& e) {
        // stop() undoes a half-finished start: it clears the slot and joins whichever thread did
        // start.
        stop();
        return fail(std::string("The capture key hook threads could not be started: ") + e.what());
    }
    return {};
}

void CaptureHook::stop() {
    if (!channel_) return;
    {
        std::lock_guard lock(senderLock);
        // Only this hook's own channel is cleared, so another hook's sender is never removed.
        if (sender == channel_) sender.reset();
    }
    // With the slot cleared first, no new sends reach the channel. Closing it ends the signal
    // thread's receive loop even while signals are pending.
    channel_->close();
    if (hook_) hook_->stop();
    if (hookThread_.joinable()) hookThread_.join();
    if (signalThread_.joinable()) signalThread_.join();
    channel_.reset();
}

}  // namespace kb::shell
