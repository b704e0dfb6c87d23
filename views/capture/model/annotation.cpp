/*
 * Maps the annotation enums to and from fixed names through parallel string tables, finds the rect
 * of the three rect-bearing bodies, and makes fresh ids in UUID form. The tables are indexed by
 * enumerator value, so each must keep its enum's order. The static assert checks only that the
 * body variant and the type table both have eight entries.
 */
#include "views/capture/model/annotation.h"

#include <array>
#include <random>

namespace kb::views::capture {

namespace {

// Turns the index of the first equal name into the enumerator, so it relies on the enumerators
// being numbered 0, 1, 2 … in table order. Matching is exact and case-sensitive, and an unknown
// name gives nullopt.
template <typename Enum, std::size_t N>
std::optional<Enum> fromName(const std::array<std::string_view, N>& names, std::string_view name) {
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == name) return Enum(i);
    }
    return std::nullopt;
}

constexpr std::array<std::string_view, 8> kTypeNames = {"rectangle", "blur", "highlight", "arrow",
                                                        "pencil",    "text", "callout",   "marker"};
constexpr std::array<std::string_view, 8> kTypeLabels = {
    "Rectangle", "Blur area", "Highlight", "Arrow", "Pencil", "Text", "Callout", "Number marker"};
constexpr std::array<std::string_view, 4> kShapeKindNames = {"rectangle", "filled-rectangle",
                                                             "ellipse", "filled-ellipse"};
constexpr std::array<std::string_view, 4> kLineStyleNames = {"arrow", "line", "double-arrow",
                                                             "dashed-arrow"};

static_assert(std::variant_size_v<AnnotationBody> == kTypeNames.size());

}  // namespace

std::string_view typeName(AnnotationType type) {
    return kTypeNames[std::size_t(type)];
}
std::optional<AnnotationType> typeFromName(std::string_view name) {
    return fromName<AnnotationType>(kTypeNames, name);
}
std::string_view shapeKindName(ShapeKind kind) {
    return kShapeKindNames[std::size_t(kind)];
}
std::optional<ShapeKind> shapeKindFromName(std::string_view name) {
    return fromName<ShapeKind>(kShapeKindNames, name);
}
std::string_view lineStyleName(LineStyle style) {
    return kLineStyleNames[std::size_t(style)];
}
std::optional<LineStyle> lineStyleFromName(std::string_view name) {
    return fromName<LineStyle>(kLineStyleNames, name);
}
std::string_view typeLabel(AnnotationType type) {
    return kTypeLabels[std::size_t(type)];
}

bool isRectangleKind(AnnotationType type) {
    return type == AnnotationType::Rectangle || type == AnnotationType::Blur ||
           type == AnnotationType::Highlight;
}

// Delegates to the mutable overload, so both overloads accept the same three body types.
const Rect* rectOf(const Annotation& a) {
    return rectOf(const_cast<Annotation&>(a));
}

// Points into the body variant itself; arrow, pencil, text, callout and marker bodies give
// nullptr.
Rect* rectOf(Annotation& a) {
    if (auto* r = std::get_if<RectangleShape>(&a.body)) return &r->rect;
    if (auto* b = std::get_if<BlurArea>(&a.body)) return &b->rect;
    if (auto* h = std::get_if<HighlightArea>(&a.body)) return &h->rect;
    return nullptr;
}

std::string newAnnotationId() {
    // A version 4 UUID: 122 random bits, each thread with its own seeded generator.
    thread_local std::mt19937_64 random{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
    std::array<std::uint8_t, 16> bytes{};
    // Two 64-bit draws fill the 16 bytes, each word written low byte first.
    for (std::size_t i = 0; i < bytes.size(); i += 8) {
        const std::uint64_t word = random();
        for (std::size_t b = 0; b < 8; ++b) bytes[i + b] = std::uint8_t(word >> (8 * b));
    }
    // Byte 6 gets 4 in its high nibble and byte 8 gets binary 10 in its top two bits: these are
    // the version and variant marks of the format.
    bytes[6] = std::uint8_t((bytes[6] & 0x0f) | 0x40);
    bytes[8] = std::uint8_t((bytes[8] & 0x3f) | 0x80);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    id.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits, so 32 digits
        // and 4 dashes make 36 characters.
        if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
        id += kHex[bytes[i] >> 4];
        id += kHex[bytes[i] & 0x0f];
    }
    return id;
}

}  // namespace kb::views::capture
