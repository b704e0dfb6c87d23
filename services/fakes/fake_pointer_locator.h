#pragma once

#include <optional>
#include <string>

#include "services/pointer_display.h"

namespace kb::services {

// A pointer that is where the test puts it, or nowhere; can be told to fail.
class FakePointerLocator final : public PointerLocator {
  public:
    Result<std::optional<DesktopPoint>> locate() override {
        ++calls_;
        if (error_) return fail(*error_);
        return at_;
    }
    void moveTo(std::optional<DesktopPoint> at) { at_ = at; }
    void failWith(std::optional<std::string> message) { error_ = std::move(message); }
    int calls() const { return calls_; }

  private:
    std::optional<DesktopPoint> at_;
    std::optional<std::string> error_;
    int calls_ = 0;
};

}  // namespace kb::services
