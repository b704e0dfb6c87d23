#pragma once

#include <optional>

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

enum class KeyAction { None, Cancel, Undo, Redo, Copy, QuickSave, SaveAs, Upload, Nudge };

// The capture keyboard map; any action but None suppresses the key's default.
KeyAction classifyKey(const KeyInput& key, const KeyContext& context);

std::optional<ArrowKey> arrowOf(Key key);

}  // namespace kb::views::capture
