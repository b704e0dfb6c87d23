/*
 * Gives the press behaviour of the marker, text and crop tools and turns the inline editor's
 * committed text into an annotation. Only the marker commits at the press; text asks for the
 * editor, and crop starts nothing. trimmedText strips Unicode white space at both ends by decoding
 * UTF-8 there, and textAnnotation drops text that was only white space.
 */
#include "views/capture/tools/click_tools.h"

#include <cstdint>
#include <optional>

namespace kb::views::capture {

ToolPress MarkerTool::press(Point p, const Style& style, int nextMarkerNumber) const {
    // The id stays empty, to be given by whoever commits the marker.
    return ToolPress::placing(Annotation{
        .id = {}, .color = style.color, .body = NumberMarker{p, nextMarkerNumber, style.fontSize}});
}

ToolPress TextTool::press(Point, const Style&, int) const {
    return ToolPress::typing();
}

ToolPress CropTool::press(Point, const Style&, int) const {
    return ToolPress::nothing();
}

namespace {

// Unicode white space: the separators (Zs, Zl, Zp) and the control characters that
// count as space.
bool isWhiteSpace(char32_t c) {
    if (c == ' ' || (c >= 0x09 && c <= 0x0d) || c == 0x85 || c == 0xa0 || c == 0x1680) return true;
    if (c >= 0x2000 && c <= 0x200a) return true;
    return c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

// The code point that starts at `at`, with its length; none for a byte that does not
// begin a well-formed sequence.
std::optional<std::pair<char32_t, std::size_t>> codePointAt(const std::string& text,
                                                            std::size_t at) {
    const auto lead = std::uint8_t(text[at]);
    // UTF-8 lead bytes: below 0x80 means one byte, 110xxxxx means two and 1110xxxx means three.
    // Four-byte leads and continuation bytes give length 0, so none.
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : 0;
    if (length == 0 || at + length > text.size()) return std::nullopt;
    char32_t c = length == 1 ? lead : length == 2 ? (lead & 0x1f) : (lead & 0x0f);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = std::uint8_t(text[at + i]);
        // Each following byte must have the form 10xxxxxx and adds its low six bits.
        if ((next & 0xc0) != 0x80) return std::nullopt;
        c = (c << 6) | (next & 0x3f);
    }
    return std::pair{c, length};
}

}  // namespace

std::string trimmedText(const std::string& text) {
    // Every white-space character is at most three bytes long.
    std::size_t begin = 0;
    while (begin < text.size()) {
        auto c = codePointAt(text, begin);
        if (!c || !isWhiteSpace(c->first)) break;
        begin += c->second;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        // Steps back over at most two continuation bytes, never past begin. For "a" then U+3000
        // (E3 80 80), end 4 steps start back to 1, decodes three bytes ending at 4, and sets end
        // to 1; 'a' then stops the scan.
        while (start > begin && end - start < 3 && (std::uint8_t(text[start]) & 0xc0) == 0x80)
            --start;
        auto c = codePointAt(text, start);
        // The character found must end exactly at end; otherwise these bytes are not one whole
        // character.
        if (!c || start + c->second != end || !isWhiteSpace(c->first)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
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
