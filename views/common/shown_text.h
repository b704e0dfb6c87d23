#pragma once

#include <string>
#include <string_view>

#include "codec/transfer_limits.h"

namespace kb::views {

// A text from outside (a service's answer, a transport's message) as the faces show it:
// one line, every run of line breaks, tabs and other control characters made one space,
// trimmed, and cut to `maxCharacters` with "…" at its end when it is longer. A long
// line in a word-wrapped label costs the face seconds of layout per change.
std::string shownText(std::string_view text, int maxCharacters = limits::kShownTextCharacters);

}  // namespace kb::views
