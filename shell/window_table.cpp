/*
 * Finds a window's table row by label with a linear scan of kWindowTable, returning null for an
 * unknown label.
 */
#include "shell/window_table.h"

namespace kb::shell {

const WindowSpec* findWindowSpec(std::string_view label) {
    for (const WindowSpec& spec : kWindowTable) {
        if (spec.label == label) return &spec;
    }
    return nullptr;
}

}  // namespace kb::shell
