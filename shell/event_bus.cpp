#include "shell/event_bus.h"

#include <QMetaObject>
#include <memory>

#include "shell/window_table.h"

namespace kb::shell {

bool isValidEventName(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '/' || c == ':' || c == '_';
        if (!ok) return false;
    }
    return true;
}

EventBus::EventBus(QObject* parent) : QObject(parent) {}

Status EventBus::listen(const std::string& windowLabel, const std::string& name,
                        Listener listener) {
    const WindowSpec* spec = findWindowSpec(windowLabel);
    if (!spec || !spec->grantedEventListening) {
        return fail("Window " + windowLabel + " is not allowed to listen for events");
    }
    if (!isValidEventName(name)) return fail("Invalid event name: " + name);
    listeners_.push_back({windowLabel, name, std::move(listener)});
    std::vector<Registration> due;
    for (auto it = awaited_.begin(); it != awaited_.end();) {
        if (it->windowLabel == windowLabel && it->name == name) {
            due.push_back(std::move(*it));
            it = awaited_.erase(it);
        } else {
            ++it;
        }
    }
    for (const Registration& r : due) r.listener(json::Value());
    return {};
}

void EventBus::whenListening(const std::string& windowLabel, const std::string& name,
                             std::function<void()> callback) {
    for (const Registration& r : listeners_) {
        if (r.windowLabel == windowLabel && r.name == name) return callback();
    }
    awaited_.push_back(
        {windowLabel, name, [callback = std::move(callback)](const json::Value&) { callback(); }});
}

Status EventBus::emitToViews(const std::string& name, json::Value payload) {
    return emitTo(std::string(), name, std::move(payload));
}

Status EventBus::emitTo(const std::string& windowLabel, const std::string& name,
                        json::Value payload) {
    if (!isValidEventName(name)) return fail("Invalid event name: " + name);
    auto shared = std::make_shared<json::Value>(std::move(payload));
    QMetaObject::invokeMethod(
        this, [this, windowLabel, name, shared] { deliver(windowLabel, name, *shared); },
        Qt::QueuedConnection);
    return {};
}

int EventBus::addTap(Tap tap) {
    const int id = nextTapId_++;
    taps_[id] = std::move(tap);
    return id;
}

void EventBus::removeTap(int id) {
    taps_.erase(id);
}

void EventBus::deliver(const std::string& target, const std::string& name,
                       const json::Value& payload) {
    for (auto& [id, tap] : std::map<int, Tap>(taps_)) tap(name, payload);
    // Listeners may register others while running; walk a stable count.
    const size_t count = listeners_.size();
    for (size_t i = 0; i < count; ++i) {
        const Registration& r = listeners_[i];
        if (r.name != name || (!target.empty() && r.windowLabel != target)) continue;
        Listener listener = r.listener;
        listener(payload);
    }
}

}  // namespace kb::shell
