#pragma once

#include <optional>
#include <string_view>

#include "views/capture/editor_state.h"

namespace kb::views::capture {

// What the capture face shows for a given editor state.
struct FaceParts {
    bool stage = false;         // image layer and everything on it
    bool shade = false;         // the whole stage dimmed
    bool selectionBox = false;  // any size, dimming what lies outside
    bool sizeLabel = false;
    bool handles = false;
    bool hint = false;
};
FaceParts faceParts(const EditorState& state);

struct HintText {
    std::string_view title;
    std::string_view detail;
};
std::optional<HintText> hintText(const EditorState& state);

}  // namespace kb::views::capture
