#pragma once

#include <QObject>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "codec/json.h"
#include "codec/result.h"

namespace kb::shell {

// Event names: letters, digits, hyphens, slashes, colons and underscores only.
bool isValidEventName(std::string_view name);

// Delivers named events with a JSON payload to the listeners of the views. Emitting is
// allowed from any thread; delivery is queued to the main thread, in emission order.
class EventBus : public QObject {
    Q_OBJECT
  public:
    using Listener = std::function<void(const json::Value& payload)>;
    using Tap = std::function<void(const std::string& name, const json::Value& payload)>;

    explicit EventBus(QObject* parent = nullptr);

    // Registers a listener of `windowLabel`'s view; refused for windows without the grant.
    Status listen(const std::string& windowLabel, const std::string& name, Listener listener);

    // Runs `callback` once `windowLabel`'s view listens for `name`: at once when it already
    // does, else right after that listener is registered.
    void whenListening(const std::string& windowLabel, const std::string& name,
                       std::function<void()> callback);

    // To every listener of that name in every view.
    Status emitToViews(const std::string& name, json::Value payload);
    // To the listeners in one window only.
    Status emitTo(const std::string& windowLabel, const std::string& name, json::Value payload);

    // Sees every delivered event (the control socket's event stream).
    int addTap(Tap tap);
    void removeTap(int id);

  private:
    void deliver(const std::string& target, const std::string& name, const json::Value& payload);

    struct Registration {
        std::string windowLabel;
        std::string name;
        Listener listener;
    };
    std::vector<Registration> listeners_;
    std::vector<Registration> awaited_;  // whenListening; `listener` is the callback
    std::map<int, Tap> taps_;
    int nextTapId_ = 1;
};

}  // namespace kb::shell
