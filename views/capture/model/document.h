#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "views/capture/model/annotation.h"

namespace kb::views::capture {

// The annotations of one capture in creation order (later ones lie on top), the one
// being drawn, the chosen one and the numbering of markers.
class Document {
  public:
    const std::vector<Annotation>& annotations() const { return annotations_; }
    bool empty() const { return annotations_.empty(); }
    const Annotation* find(std::string_view id) const;

    // Appends a copy under a new id; returns the stored annotation.
    const Annotation& commit(Annotation annotation);
    // Appends as it is: an annotation brought back by redo keeps its id.
    void append(Annotation annotation);
    // Replaces the annotation with the same id in place; false when there is none.
    bool replace(const Annotation& annotation);
    std::optional<Annotation> removeLast();
    // Everything: annotations, draft, choice, and markers start again at 1.
    void clear();

    const std::optional<Annotation>& draft() const { return draft_; }
    Annotation* mutableDraft() { return draft_ ? &*draft_ : nullptr; }
    void setDraft(Annotation draft);
    void clearDraft() { draft_.reset(); }

    const std::optional<std::string>& selectedId() const { return selectedId_; }
    const Annotation* chosen() const;
    void choose(std::string id) { selectedId_ = std::move(id); }
    void clearChoice() { selectedId_.reset(); }

    int nextMarkerNumber() const { return nextMarkerNumber_; }
    // The number for a new marker; numbers are never given back.
    int takeMarkerNumber() { return nextMarkerNumber_++; }

    // The topmost committed annotation that `contains` says lies under p; the draft
    // takes no presses.
    const Annotation* hitTest(Point p,
                              const std::function<bool(const Annotation&, Point)>& contains) const;

  private:
    std::vector<Annotation> annotations_;
    std::optional<Annotation> draft_;
    std::optional<std::string> selectedId_;
    int nextMarkerNumber_ = 1;
};

// What undo took away, latest last; any other edit empties it.
class RedoList {
  public:
    void push(Annotation annotation) { items_.push_back(std::move(annotation)); }
    std::optional<Annotation> pop();
    void clear() { items_.clear(); }
    std::size_t depth() const { return items_.size(); }

  private:
    std::vector<Annotation> items_;
};

}  // namespace kb::views::capture
