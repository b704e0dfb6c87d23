/*
 * Keeps one capture's annotations in a vector that grows and shrinks only at the end, so
 * removeLast takes the newest first. Ids are matched by linear search. The draft and the chosen id
 * are held apart from the list, and chosen looks its id up again on every call.
 */
#include "views/capture/model/document.h"

namespace kb::views::capture {

const Annotation* Document::find(std::string_view id) const {
    for (const Annotation& a : annotations_) {
        if (a.id == id) return &a;
    }
    return nullptr;
}

// Any incoming id is overwritten. The returned reference lasts only until the vector next grows or
// shrinks.
const Annotation& Document::commit(Annotation annotation) {
    annotation.id = newAnnotationId();
    annotations_.push_back(std::move(annotation));
    return annotations_.back();
}

void Document::append(Annotation annotation) {
    annotations_.push_back(std::move(annotation));
}

// Copies the whole annotation, body type included, over the first stored one with the same id.
bool Document::replace(const Annotation& annotation) {
    for (Annotation& a : annotations_) {
        if (a.id == annotation.id) {
            a = annotation;
            return true;
        }
    }
    return false;
}

std::optional<Annotation> Document::removeLast() {
    if (annotations_.empty()) return std::nullopt;
    Annotation last = std::move(annotations_.back());
    annotations_.pop_back();
    return last;
}

void Document::clear() {
    annotations_.clear();
    draft_.reset();
    selectedId_.reset();
    nextMarkerNumber_ = 1;
}

void Document::setDraft(Annotation draft) {
    draft.id = std::string(kDraftId);
    draft_ = std::move(draft);
}

const Annotation* Document::chosen() const {
    // Null when nothing is chosen, or when the chosen id is no longer stored, for example after
    // removeLast.
    return selectedId_ ? find(*selectedId_) : nullptr;
}

const Annotation* Document::hitTest(
    Point p, const std::function<bool(const Annotation&, Point)>& contains) const {
    // Walks newest first, so the annotation drawn last, which lies on top, wins.
    for (auto it = annotations_.rbegin(); it != annotations_.rend(); ++it) {
        if (contains(*it, p)) return &*it;
    }
    return nullptr;
}

std::optional<Annotation> RedoList::pop() {
    if (items_.empty()) return std::nullopt;
    Annotation last = std::move(items_.back());
    items_.pop_back();
    return last;
}

}  // namespace kb::views::capture
