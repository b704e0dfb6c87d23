#pragma once

#include <optional>

#include "views/capture/geometry.h"
#include "views/capture/model/annotation.h"
#include "views/capture/model/style.h"

namespace kb::views::capture {

// What a press with a tool starts. At most one member is set.
struct ToolPress {
    std::optional<Annotation> draft;   // a drag begins with this draft
    std::optional<Annotation> placed;  // committed at once (marker)
    bool opensTextEditor = false;      // typing begins at the press point

    static ToolPress drafting(Annotation draft) { return {std::move(draft), std::nullopt, false}; }
    static ToolPress placing(Annotation placed) { return {std::nullopt, std::move(placed), false}; }
    static ToolPress typing() { return {std::nullopt, std::nullopt, true}; }
    static ToolPress nothing() { return {std::nullopt, std::nullopt, false}; }
};

// One tool's pointer behaviour: press, move and release give the draft and what is
// committed. Points arrive already kept inside the selection. No painting, no state of
// its own: the draft travels with the editor.
class ToolController {
  public:
    virtual ~ToolController() = default;
    virtual ToolPress press(Point p, const Style& style, int nextMarkerNumber) const = 0;
    // A drag tool's draft after a move to q; start is the press point.
    virtual void move(Annotation& draft, Point start, Point q) const;
    // The annotation to commit (its id still to be given), or none when too small.
    virtual std::optional<Annotation> release(const Annotation& draft) const;
};

}  // namespace kb::views::capture
