#pragma once

#include <string>
#include <vector>

#include "views/capture/geometry.h"
#include "views/capture/model/annotation.h"

namespace kb::views::capture {

struct HandleSpot {
    Handle handle;
    Point at;  // the handle is drawn centred here
};

// The eight resize handles of a rectangle-kind annotation, in the usual order; none
// for the other types.
std::vector<HandleSpot> annotationHandles(const Annotation& annotation);

// "Resize Rectangle nw", "Resize Blur area se" ...
std::string annotationHandleName(AnnotationType type, Handle handle);

// The rect of `initial` with the handle's edges taken to the pointer (it may flip).
Annotation resizedByHandle(const Annotation& initial, Handle handle, Point pointer);

}  // namespace kb::views::capture
