#pragma once

#include <string>
#include <string_view>

#include "views/capture/editor_state.h"

namespace kb::views::capture {

// Turns editing input into tool calls and tool results into document edits: the stage
// and its gestures, the chosen annotation, the inline text, undo, redo and clear, and
// the style choices. Holds no state of its own and paints nothing; points are stage
// points, already pinned to the stage.
class EditorController {
  public:
    explicit EditorController(EditorState& state) : s_(state) {}

    // A press on the empty stage. Returns whether it started a gesture.
    bool pressStage(Point p);
    // A press on a committed annotation (the face hit-tested it).
    bool pressAnnotation(std::string_view id, Point p);
    bool pressSelectionHandle(Handle handle);
    bool pressAnnotationHandle(Handle handle);
    // The gesture in progress follows the pointer; release (or a cancelled pointer)
    // ends it, committing a drawn annotation that is big enough.
    void movePointer(Point p);
    void releasePointer(Point p);

    void setTextValue(std::string value);
    void commitText();
    void cancelText();

    void undo();
    bool redo();
    void clear();

    void selectTool(Tool tool);
    void setColor(Color color);
    void setPaletteOpen(bool open);
    void setStrokeWidth(int width);
    void setShapeKind(ShapeKind kind);
    void setLineStyle(LineStyle style);
    void setFontSize(int size);

  private:
    void pressWithTool(Point p);
    Point keptInside(Point p) const;
    void drawTo(Point q);
    void finishDrawing(Point q);
    // A press elsewhere while typing commits the text first.
    void commitOpenText();

    EditorState& s_;
};

}  // namespace kb::views::capture
