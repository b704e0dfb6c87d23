#pragma once

#include "views/capture/tools/tool_controller.h"

namespace kb::views::capture {

// Anything shorter or narrower than this is taken for a slip and dropped.
inline constexpr double kMinDrawnSize = 6;
// Pencil moves closer than this to the last point add nothing.
inline constexpr double kPencilMinStep = 1.5;

// Rectangle, blur and highlight: the box spanned by the press and the pointer.
class BoxTool : public ToolController {
  public:
    explicit BoxTool(AnnotationType type) : type_(type) {}
    ToolPress press(Point p, const Style& style, int nextMarkerNumber) const override;
    void move(Annotation& draft, Point start, Point q) const override;
    std::optional<Annotation> release(const Annotation& draft) const override;

  private:
    Annotation make(Point s, Point q, const Style& style) const;
    AnnotationType type_;
};

class ArrowTool : public ToolController {
  public:
    ToolPress press(Point p, const Style& style, int nextMarkerNumber) const override;
    void move(Annotation& draft, Point start, Point q) const override;
    std::optional<Annotation> release(const Annotation& draft) const override;
};

// Appends the pointer to the stroke; no smoothing beyond dropping tiny steps.
class PencilTool : public ToolController {
  public:
    ToolPress press(Point p, const Style& style, int nextMarkerNumber) const override;
    void move(Annotation& draft, Point start, Point q) const override;
    std::optional<Annotation> release(const Annotation& draft) const override;
};

double distance(Point a, Point b);
double pathLength(const std::vector<Point>& points);

}  // namespace kb::views::capture
