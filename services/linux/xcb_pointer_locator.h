#pragma once

#include <string>

#include "services/pointer_display.h"

struct xcb_connection_t;

namespace kb::services {

// The pointer's place on the root window, which is where RandR puts the monitors. A
// connection of its own is kept across calls and reopened once it has failed.
class XcbPointerLocator final : public PointerLocator {
  public:
    // The X display to open; empty means $DISPLAY.
    explicit XcbPointerLocator(std::string display = {});
    ~XcbPointerLocator() override;
    XcbPointerLocator(const XcbPointerLocator&) = delete;
    XcbPointerLocator& operator=(const XcbPointerLocator&) = delete;

    Result<std::optional<DesktopPoint>> locate() override;

  private:
    Status connect();
    void disconnect();

    std::string display_;
    xcb_connection_t* conn_ = nullptr;
    unsigned root_ = 0;
};

}  // namespace kb::services
