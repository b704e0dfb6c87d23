#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/window_control.h"

namespace kb::shell {

// Records every window message in order ("hide", "decorations off", "size 420x132"...)
// and fails the messages it is told to fail.
class FakeWindowControl : public WindowControl {
  public:
    std::vector<std::string> messages;
    std::map<std::string, std::string> failures;  // message -> error text
    Result<std::optional<MonitorGeometry>> monitor = std::optional<MonitorGeometry>();

    Status hide() override { return record("hide"); }
    Status show() override { return record("show"); }
    Status unminimize() override { return record("unminimize"); }
    Status focus() override { return record("focus"); }
    Status setDecorations(bool on) override {
        return record(on ? "decorations on" : "decorations off");
    }
    Status setAlwaysOnTop(bool on) override {
        return record(on ? "always on top on" : "always on top off");
    }
    Status setFullscreen(bool on) override {
        return record(on ? "fullscreen on" : "fullscreen off");
    }
    Status setSkipTaskbar(bool on) override {
        return record(on ? "skip taskbar on" : "skip taskbar off");
    }
    Status setSize(int w, int h) override {
        return record("size " + std::to_string(w) + "x" + std::to_string(h));
    }
    Status setPosition(int x, int y) override {
        return record("position " + std::to_string(x) + "," + std::to_string(y));
    }
    Result<std::optional<MonitorGeometry>> currentMonitor() override {
        messages.push_back("current monitor");
        return monitor;
    }
    // Off the screen at once, unless told to hold the callers until leave() is called.
    bool holdOffScreen = false;
    std::vector<std::chrono::milliseconds> offScreenLimits;
    void whenOffScreen(std::chrono::milliseconds limit, std::function<void()> done) override {
        offScreenLimits.push_back(limit);
        if (holdOffScreen)
            offScreenWaiters_.push_back(std::move(done));
        else
            done();
    }
    void leave() {
        for (auto& done : std::exchange(offScreenWaiters_, {})) done();
    }

  private:
    std::vector<std::function<void()>> offScreenWaiters_;

    Status record(const std::string& message) {
        messages.push_back(message);
        if (auto it = failures.find(message); it != failures.end()) return fail(it->second);
        return {};
    }
};

// Windows by label; a label without a window answers none.
class FakeWindowRegistry : public WindowRegistry {
  public:
    FakeWindowControl& add(const std::string& label) {
        auto& slot = windows_[label];
        slot = std::make_unique<FakeWindowControl>();
        return *slot;
    }
    WindowControl* findWindow(std::string_view label) override {
        auto it = windows_.find(std::string(label));
        return it == windows_.end() ? nullptr : it->second.get();
    }
    FakeWindowControl* fake(const std::string& label) {
        auto it = windows_.find(label);
        return it == windows_.end() ? nullptr : it->second.get();
    }

  private:
    std::map<std::string, std::unique_ptr<FakeWindowControl>> windows_;
};

}  // namespace kb::shell
