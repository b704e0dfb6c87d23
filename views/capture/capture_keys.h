#pragma once

#include <optional>

#include "views/capture/capture_command.h"
#include "views/capture/geometry.h"

namespace kb::views::capture {

enum class Key { Escape, Z, Y, C, S, U, ArrowUp, ArrowRight, ArrowDown, ArrowLeft, Other };

struct KeyInput {
    Key key = Key::Other;
    bool shift = false;
    bool control = false;  // Ctrl, or Cmd where there is one
};

// What the editor holds when the key arrives.
struct KeyContext {
    bool overlayActive = false;
    bool typingIntoField = false;  // a text field has the focus, or the text editor is open
    bool selectionPresent = false;
    bool capturePresent = false;
    bool busy = false;
};

// The capture keyboard map: the command a key asks for, none when it is not the capture's.
// A key with a command has its default suppressed.
std::optional<Command> classifyKey(const KeyInput& key, const KeyContext& context);

std::optional<ArrowKey> arrowOf(Key key);

}  // namespace kb::views::capture
