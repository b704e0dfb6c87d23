/*
 * Derives resize handles, their accessible names and handle-driven resizing for annotations that
 * have a rect. Other annotation types get no handles and come back unchanged from a resize.
 */
#include "views/capture/edit/annotation_handles.h"

namespace kb::views::capture {

std::vector<HandleSpot> annotationHandles(const Annotation& a) {
    std::vector<HandleSpot> spots;
    const Rect* rect = rectOf(a);
    if (!rect) return spots;
    for (Handle h : kHandles) spots.push_back({h, handlePoint(*rect, h)});
    return spots;
}

std::string annotationHandleName(AnnotationType type, Handle handle) {
    std::string name = "Resize ";
    name += typeLabel(type);
    name += ' ';
    name += handleName(handle);
    return name;
}

Annotation resizedByHandle(const Annotation& initial, Handle handle, Point pointer) {
    Annotation a = initial;
    // The copy is altered only when rectOf finds a rect in it.
    if (Rect* rect = rectOf(a)) *rect = resizeByHandle(*rect, handle, pointer);
    return a;
}

}  // namespace kb::views::capture
