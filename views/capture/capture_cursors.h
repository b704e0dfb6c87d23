#pragma once

#include <QCursor>

#include "views/capture/geometry.h"
#include "views/capture/model/tool.h"

namespace kb::views::capture {

// The drawn 32x32 crosshair, hot spot (16, 16).
QCursor crosshairCursor();
// The drawn 24x24 text beam, hot spot (12, 12).
QCursor textBeamCursor();
QCursor stageCursorFor(Tool tool);
Qt::CursorShape resizeCursor(Handle handle);

}  // namespace kb::views::capture
