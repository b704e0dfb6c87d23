#pragma once

#include "shell/command_answer.h"
#include "shell/window_control.h"

namespace kb::shell {

// Shows `main` as a normal window in front. Every message is sent, each failure ignored.
void showMainWindow(WindowRegistry& windows);

// The close request of any window: refused, and the window hidden (a failure ignored).
void hideOnClose(WindowControl& window);

}  // namespace kb::shell
