/*
 * Tests the capture annotation model. A Document gives each committed annotation a fresh id and
 * keeps commits in order. It holds one draft apart from the committed list, and it finds,
 * replaces, chooses and removes annotations by id. It also hands out marker numbers that only
 * clear() starts again. RedoList hands entries back newest first. The remaining tests pin the
 * style option texts and list titles, the six palette colours with their hex parsing, and the
 * round trip between annotation types and their names and labels.
 */
#include "views/capture/model/document.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "../test_support.h"
#include "views/capture/model/style.h"

namespace kb::views::capture {
namespace {

using namespace testing;

TEST(Document, committingGivesEachAnnotationItsOwnUuidAndKeepsTheOrder) {
    Document doc;
    // The pattern accepts only lowercase version-4 UUIDs: the third group must start with 4 and
    // the fourth with 8, 9, a or b.
    const std::regex uuid("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> ids;
    for (int i = 0; i < 3; ++i) {
        Annotation a = marker({double(i), 0}, i + 1);
        // Every input carries the same placeholder id, so three distinct stored ids show that
        // commit replaces the id rather than keeping it.
        a.id = "draft";
        // The id is read through the returned reference to the stored annotation, not from the
        // local copy a.
        const Annotation& stored = doc.commit(a);
        EXPECT_TRUE(std::regex_match(stored.id, uuid)) << stored.id;
        ids.insert(stored.id);
    }
    // A set of size 3 means no two commits produced the same id.
    EXPECT_EQ(ids.size(), 3u);
    ASSERT_EQ(doc.annotations().size(), 3u);
    // The third marker was built with number 3 (i + 1 for i = 2) and sits at index 2, so commits
    // are appended in order.
    EXPECT_EQ(std::get<NumberMarker>(doc.annotations()[2].body).number, 3);
}

TEST(Document, theDraftIsAlwaysCalledDraftAndTakesNoPresses) {
    Document doc;
    Annotation a = rectangle({0, 0, 50, 50});
    a.id = "something";
    doc.setDraft(a);
    EXPECT_EQ(doc.draft()->id, "draft");
    // The predicate accepts every point, so a null result can only mean the draft is never offered
    // to it.
    EXPECT_EQ(doc.hitTest({10, 10}, [](const Annotation&, Point) { return true; }), nullptr);
}

TEST(Document, replaceRemoveAndHitTestWorkByIdFromTheTop) {
    Document doc;
    const std::string below = doc.commit(rectangle({0, 0, 100, 100})).id;
    const std::string above = doc.commit(rectangle({50, 50, 100, 100})).id;
    // The bounds are inclusive on all four edges, so a point exactly on a border counts as a hit.
    auto inRect = [](const Annotation& a, Point p) {
        const Rect& r = *rectOf(a);
        return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
    };
    // (60, 60) lies in both rectangles, and the one committed second is returned.
    EXPECT_EQ(doc.hitTest({60, 60}, inRect)->id, above) << "the later one lies on top";
    EXPECT_EQ(doc.hitTest({10, 10}, inRect)->id, below);
    // (300, 300) lies in neither rectangle, so the result is null.
    EXPECT_EQ(doc.hitTest({300, 300}, inRect), nullptr);

    // Dereferencing copies the stored annotation, so moving the copy changes nothing in the
    // document until replace is called.
    Annotation moved = *doc.find(below);
    *rectOf(moved) = Rect{200, 200, 10, 10};
    EXPECT_TRUE(doc.replace(moved));
    EXPECT_EQ(doc.annotations().front().id, below) << "replacing keeps the order";
    Annotation stranger = moved;
    stranger.id = "unknown";
    // replace matches by id, so a copy whose id the document never issued is refused with false.
    EXPECT_FALSE(doc.replace(stranger));

    // The chosen annotation is also the last one, so removeLast takes it away and the choice has
    // to be dropped with it.
    doc.choose(above);
    EXPECT_EQ(doc.chosen()->id, above);
    EXPECT_EQ(doc.removeLast()->id, above);
    EXPECT_EQ(doc.chosen(), nullptr) << "a removed annotation is no longer chosen";
    EXPECT_EQ(doc.annotations().size(), 1u);
}

TEST(Document, markerNumbersAreNeverGivenBackUntilTheDocumentIsCleared) {
    Document doc;
    EXPECT_EQ(doc.takeMarkerNumber(), 1);
    EXPECT_EQ(doc.takeMarkerNumber(), 2);
    // Only numbers were taken and nothing was committed; whatever removeLast does, the next number
    // is still 3.
    doc.removeLast();
    EXPECT_EQ(doc.takeMarkerNumber(), 3);
    doc.clear();
    EXPECT_EQ(doc.nextMarkerNumber(), 1);
}

// Last in, first out; popping an empty list yields a value that tests false.
TEST(RedoList, givesBackTheLatestFirst) {
    RedoList redo;
    redo.push(marker({0, 0}, 1));
    redo.push(marker({0, 0}, 2));
    EXPECT_EQ(redo.depth(), 2u);
    EXPECT_EQ(std::get<NumberMarker>(redo.pop()->body).number, 2);
    EXPECT_EQ(std::get<NumberMarker>(redo.pop()->body).number, 1);
    EXPECT_FALSE(redo.pop());
}

// Option texts are short labels that differ from the enum values: index 3 reads Fill oval but
// holds FilledEllipse. Pixel sizes are printed with a px suffix.
TEST(Style, theListsOfferTheirOptionsWithTheirOwnTexts) {
    std::vector<std::string> shapes, lines, sizes, widths;
    for (const auto& o : kShapeTypeOptions) shapes.emplace_back(o.text);
    for (const auto& o : kLineStyleOptions) lines.emplace_back(o.text);
    for (int v : kFontSizes) sizes.push_back(pixelOptionText(v));
    for (int v : kStrokeWidths) widths.push_back(pixelOptionText(v));
    EXPECT_EQ(shapes, (std::vector<std::string>{"Rect", "Fill rect", "Oval", "Fill oval"}));
    EXPECT_EQ(kShapeTypeOptions[3].value, ShapeKind::FilledEllipse);
    EXPECT_EQ(lines, (std::vector<std::string>{"Arrow", "Line", "Double", "Dashed"}));
    EXPECT_EQ(kLineStyleOptions[2].value, LineStyle::DoubleArrow);
    EXPECT_EQ(sizes,
              (std::vector<std::string>{"14px", "16px", "20px", "24px", "32px", "40px", "56px"}));
    EXPECT_EQ(widths, (std::vector<std::string>{"2px", "4px", "6px", "8px", "10px"}));
}

// Rectangle picks a shape type, Arrow a line style, Text and Callout a text size, and Marker a
// marker size. Each other tool listed here, Crop included, gets Line width.
TEST(Style, eachToolShowsOneListUnderItsTitle) {
    const std::vector<std::pair<Tool, std::string_view>> cases = {
        {Tool::Rectangle, "Shape type"}, {Tool::Arrow, "Line style"},
        {Tool::Text, "Text size"},       {Tool::Callout, "Text size"},
        {Tool::Marker, "Marker size"},   {Tool::Pencil, "Line width"},
        {Tool::Blur, "Line width"},      {Tool::Highlight, "Line width"},
        {Tool::Crop, "Line width"},
    };
    for (const auto& [tool, title] : cases)
        EXPECT_EQ(styleListTitle(tool), title) << toolName(tool);
}

// Colours are held as values and written as lowercase #rrggbb only by hex(). fromHex accepts
// uppercase digits but refuses five digits, a missing # and non-hex characters.
TEST(Palette, sixNamedColoursInOrderWrittenAsHexOnlyAtTheEdges) {
    std::vector<std::string> names, values;
    for (const PaletteEntry& e : kPalette) {
        names.emplace_back(e.name);
        values.push_back(e.color.hex());
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"Red", "Orange", "Yellow", "Green", "Blue", "White"}));
    EXPECT_EQ(values, (std::vector<std::string>{"#dc2626", "#f97316", "#facc15", "#16a34a",
                                                "#2563eb", "#ffffff"}));
    EXPECT_EQ(Color::fromHex("#DC2626"), kRed);
    EXPECT_FALSE(Color::fromHex("#dc262"));
    EXPECT_FALSE(Color::fromHex("dc2626"));
    EXPECT_FALSE(Color::fromHex("#dc26zz"));
}

// typeName and typeFromName must invert each other for every type, while typeLabel gives the
// wording shown to the user. The parsers take the lowercase hyphenated names, so the label Double
// is refused.
TEST(AnnotationNames, labelsNameTypesInStatusTextsAndHandles) {
    const std::vector<std::pair<AnnotationType, std::string_view>> labels = {
        {AnnotationType::Rectangle, "Rectangle"}, {AnnotationType::Arrow, "Arrow"},
        {AnnotationType::Pencil, "Pencil"},       {AnnotationType::Blur, "Blur area"},
        {AnnotationType::Highlight, "Highlight"}, {AnnotationType::Text, "Text"},
        {AnnotationType::Callout, "Callout"},     {AnnotationType::Marker, "Number marker"},
    };
    for (const auto& [type, label] : labels) {
        EXPECT_EQ(typeLabel(type), label);
        EXPECT_EQ(typeFromName(typeName(type)), type);
    }
    EXPECT_EQ(shapeKindFromName("filled-rectangle"), ShapeKind::FilledRectangle);
    EXPECT_EQ(lineStyleFromName("double-arrow"), LineStyle::DoubleArrow);
    EXPECT_FALSE(lineStyleFromName("Double"));
}

}  // namespace
}  // namespace kb::views::capture
