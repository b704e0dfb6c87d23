#include "shell/capture_hook.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace kb::shell {

namespace {

// An unbounded channel of empty messages: a count of signals not yet received.
class SignalChannel {
  public:
    void send() {
        {
            std::lock_guard lock(mutex_);
            ++pending_;
        }
        ready_.notify_one();
    }
    void receive() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return pending_ > 0; });
        --pending_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::uint64_t pending_ = 0;
};

// The process-wide sending end: set once by the first install, never cleared.
std::mutex senderLock;
std::shared_ptr<SignalChannel> sender;

}  // namespace

HookDecision classifyHookKey(std::uint32_t virtualKey, HookModifiers modifiers, bool keyDown) {
    if (!keyDown) return {};
    if ((virtualKey == vk::kNumpad5 || virtualKey == vk::kClear) && modifiers.ctrl &&
        modifiers.shift) {
        return {true, false};
    }
    if (virtualKey == vk::kSnapshot && !modifiers.ctrl && !modifiers.shift && !modifiers.alt) {
        return {true, true};
    }
    return {};
}

bool applyCaptureHookRules(std::uint32_t virtualKey, HookModifiers modifiers, bool keyDown) {
    const HookDecision decision = classifyHookKey(virtualKey, modifiers, keyDown);
    if (decision.signal) sendCaptureSignal();
    return decision.swallow;
}

void sendCaptureSignal() {
    std::lock_guard lock(senderLock);
    if (sender) sender->send();
}

Status installCaptureHook(std::function<void()> triggerCapture, std::function<void()> runHook) {
    auto channel = std::make_shared<SignalChannel>();
    {
        std::lock_guard lock(senderLock);
        if (sender) return {};
        sender = channel;
    }
    try {
        std::thread([channel, trigger = std::move(triggerCapture)] {
            for (;;) {
                channel->receive();
                trigger();
            }
        }).detach();
        std::thread(std::move(runHook)).detach();
    } catch (const std::system_error& e) {
        return fail(std::string("The capture key hook threads could not be started: ") + e.what());
    }
    return {};
}

}  // namespace kb::shell
