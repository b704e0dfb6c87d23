#pragma once

#include "codec/json.h"
#include "views/capture/geometry.h"
#include "views/capture/model/annotation.h"

namespace kb::views::capture {

// An annotation as the control socket shows it: id, type, colour, then the type's own
// fields under their usual names (rect, startX ... lineStyle, points, x, y, text ...).
json::Value annotationJson(const Annotation& annotation);
json::Value rectJson(const Rect& rect);

}  // namespace kb::views::capture
