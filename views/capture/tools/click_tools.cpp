#include "views/capture/tools/click_tools.h"

#include <QString>

namespace kb::views::capture {

ToolPress MarkerTool::press(Point p, const Style& style, int nextMarkerNumber) const {
    return ToolPress::placing(Annotation{
        .id = {}, .color = style.color, .body = NumberMarker{p, nextMarkerNumber, style.fontSize}});
}

ToolPress TextTool::press(Point, const Style&, int) const {
    return ToolPress::typing();
}

ToolPress CropTool::press(Point, const Style&, int) const {
    return ToolPress::nothing();
}

std::string trimmedText(const std::string& text) {
    return QString::fromStdString(text).trimmed().toStdString();
}

std::optional<Annotation> textAnnotation(bool callout, Point at, const std::string& value,
                                         const Style& style) {
    std::string text = trimmedText(value);
    if (text.empty()) return std::nullopt;
    Annotation a{.id = {}, .color = style.color, .body = {}};
    if (callout)
        a.body = CalloutNote{at, std::move(text), style.fontSize};
    else
        a.body = TextNote{at, std::move(text), style.fontSize};
    return a;
}

}  // namespace kb::views::capture
