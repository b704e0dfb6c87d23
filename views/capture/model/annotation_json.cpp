/*
 * Builds the control-socket JSON of an annotation. annotationJson sets the id, type name and hex
 * colour, then std::visit sends the body to BodyFields, whose overload for each alternative adds
 * that body's own fields to the same object.
 */
#include "views/capture/model/annotation_json.h"

namespace kb::views::capture {

namespace {

// Holds a reference, so it must not outlive the value it writes into.
struct BodyFields {
    json::Value& out;

    void operator()(const RectangleShape& r) const {
        out.set("rect", rectJson(r.rect));
        out.set("strokeWidth", r.strokeWidth);
        out.set("shapeKind", shapeKindName(r.shapeKind));
    }
    void operator()(const BlurArea& b) const {
        out.set("rect", rectJson(b.rect));
        out.set("strokeWidth", b.strokeWidth);
    }
    void operator()(const HighlightArea& h) const {
        out.set("rect", rectJson(h.rect));
        out.set("strokeWidth", h.strokeWidth);
    }
    void operator()(const ArrowShape& a) const {
        // The arrow's two points are flattened into four numbers rather than nested objects.
        out.set("startX", a.start.x);
        out.set("startY", a.start.y);
        out.set("endX", a.end.x);
        out.set("endY", a.end.y);
        out.set("strokeWidth", a.strokeWidth);
        out.set("lineStyle", lineStyleName(a.lineStyle));
    }
    void operator()(const PencilStroke& p) const {
        json::Value::Array points;
        points.reserve(p.points.size());
        // Points keep their drawing order, each one an object with x and y.
        for (Point pt : p.points) points.push_back(json::Value::object({{"x", pt.x}, {"y", pt.y}}));
        out.set("points", std::move(points));
        out.set("strokeWidth", p.strokeWidth);
    }
    // Shared by text and callout, so both give the same keys and only "type" tells them apart.
    void text(Point at, const std::string& text, int fontSize) const {
        out.set("x", at.x);
        out.set("y", at.y);
        out.set("text", text);
        out.set("fontSize", fontSize);
    }
    void operator()(const TextNote& t) const { text(t.at, t.text, t.fontSize); }
    void operator()(const CalloutNote& c) const { text(c.at, c.text, c.fontSize); }
    void operator()(const NumberMarker& m) const {
        out.set("x", m.at.x);
        out.set("y", m.at.y);
        out.set("number", m.number);
        out.set("fontSize", m.fontSize);
    }
};

}  // namespace

json::Value rectJson(const Rect& r) {
    // Four numbers under x, y, width and height; the body writers nest this object under "rect".
    return json::Value::object({{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}});
}

json::Value annotationJson(const Annotation& a) {
    json::Value out =
        json::Value::object({{"id", a.id}, {"type", typeName(a.type())}, {"color", a.color.hex()}});
    std::visit(BodyFields{out}, a.body);
    return out;
}

}  // namespace kb::views::capture
