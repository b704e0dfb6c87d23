#pragma once

#include <QWidget>
#include <string>

namespace kb::shell {
class ShellBridge;
}

namespace kb::views {

// One view program for every window: it picks its face from the window's label.
QWidget* createView(const std::string& windowLabel, shell::ShellBridge& bridge);

}  // namespace kb::views
