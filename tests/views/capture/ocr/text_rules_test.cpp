/*
 * Tests the OCR rules that need no recognition data. halvingCut chooses where a page layout is
 * split between two readers, and chooseLanguages picks languages from a setting, a locale and the
 * installed list. Other tests cover the status texts for missing data and copied lines, how raw
 * recognized text is tidied and its lines counted, and how prepareForRecognition measures and
 * enlarges a grey image built by stripes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "views/capture/ocr/page_cut.h"
#include "views/capture/ocr/text_image.h"
#include "views/capture/ocr/text_languages.h"

namespace kb::views::capture::ocr {
namespace {

// Lines of 20 px every 30 px, `count` of them from `top`, in block `block`.
std::vector<PageLayout::Line> linesOf(int count, int top, int block, int left = 10,
                                      int right = 900) {
    std::vector<PageLayout::Line> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back({{left, top + 30 * i, right, top + 30 * i + 20}, block});
    return lines;
}

TEST(PageCut, fallsInTheGapThatSharesTheLinesEvenlyAndOnlyWhereTheReadingOrderHolds) {
    const auto join = [](std::vector<PageLayout::Line> a, const std::vector<PageLayout::Line>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* what;
        PageLayout page;
        std::optional<PageCut> expected;
    };
    const Case cases[] = {
        {"one block of 8 lines: between the 4th and the 5th",
         {{{10, 0, 900, 230}}, linesOf(8, 0, 0)},
         PageCut{115, true}},
        {"two blocks, one below the other: the gap between them",
         {{{10, 0, 900, 110}, {10, 150, 900, 260}}, join(linesOf(4, 0, 0), linesOf(4, 150, 1))},
         PageCut{130, false}},
        {"long lines weigh more: the cut moves up to share the work",
         {{{10, 0, 900, 230}}, join(linesOf(2, 0, 0, 10, 900), linesOf(6, 60, 0, 10, 300))},
         PageCut{55, true}},
        {"two columns side by side: no cut",
         {{{10, 0, 440, 230}, {460, 0, 900, 230}},
          join(linesOf(8, 0, 0, 10, 440), linesOf(8, 0, 1, 460, 900))},
         std::nullopt},
        {"three lines: too few to share", {{{10, 0, 900, 80}}, linesOf(3, 0, 0)}, std::nullopt},
        {"lines that touch leave no gap",
         {{{0, 0, 900, 200}},
          {{{0, 0, 900, 50}, 0},
           {{0, 50, 900, 100}, 0},
           {{0, 100, 900, 150}, 0},
           {{0, 150, 900, 200}, 0}}},
         std::nullopt},
        {"nothing found", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<PageCut> cut = halvingCut(c.page);
        // Presence is compared first, so a missing or unexpected cut fails before anything is
        // dereferenced.
        ASSERT_EQ(cut.has_value(), c.expected.has_value());
        if (!cut) continue;
        EXPECT_EQ(cut->y, c.expected->y);
        EXPECT_EQ(cut->insideBlock, c.expected->insideBlock);
    }
}

TEST(TextLanguages, comeFromTheSettingElseTheInstalledLocaleLanguageElseEnglish) {
    const std::vector<std::string> installed = {"deu", "eng", "fra"};
    struct Case {
        const char* setting;
        const char* locale;
        std::vector<std::string> expected;
    };
    // A non-empty setting wins over the locale. It is split on '+', trimmed and deduplicated in
    // order, and it is not checked against the installed list, so spa is kept. An empty result, as
    // from a bare '+', falls back to the locale's language if that is installed, else to eng.
    const Case cases[] = {
        {"", "de_DE.UTF-8", {"deu"}},
        {"", "fr_CA", {"fra"}},
        {"", "it_IT.UTF-8", {"eng"}},  // Italian data is not installed
        {"", "C", {"eng"}},
        {"", "", {"eng"}},
        {"eng+deu", "fr_FR", {"eng", "deu"}},
        {" spa + eng +spa", "de_DE", {"spa", "eng"}},
        {"+", "de_DE", {"deu"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + " / " + c.locale);
        EXPECT_EQ(chooseLanguages(c.setting, c.locale, installed), c.expected);
    }
    // The region in the locale decides between the two Chinese data sets. Package names use
    // hyphens where the data codes use underscores.
    EXPECT_EQ(tesseractLanguageOfLocale("zh_TW.UTF-8"), "chi_tra");
    EXPECT_EQ(tesseractLanguageOfLocale("zh_CN.UTF-8"), "chi_sim");
    EXPECT_EQ(debianPackageOf("chi_sim"), "tesseract-ocr-chi-sim");
}

TEST(TextLanguages, missingDataIsNamedWithTheDebianPackages) {
    EXPECT_EQ(missingLanguages({"eng", "deu", "fra"}, {"eng"}),
              (std::vector<std::string>{"deu", "fra"}));
    EXPECT_EQ(missingLanguagesStatus({"deu", "fra"}),
              "No text recognition data for deu, fra: install the Debian packages "
              "tesseract-ocr-deu tesseract-ocr-fra");
    // A setting that is no language name is not turned into a package to install.
    EXPECT_EQ(missingLanguagesStatus({"x;rm -rf"}), "No text recognition data for ?");
}

TEST(TextLanguages, theStatusCountsTheLinesCopied) {
    // Singular for exactly one line, plural otherwise.
    EXPECT_EQ(copiedStatus(1), "Copied 1 line of text");
    EXPECT_EQ(copiedStatus(12), "Copied 12 lines of text");
}

TEST(RecognizedText, isTidiedForTheClipboardAndItsFilledLinesCounted) {
    struct Case {
        const char* raw;
        const char* tidy;
        int lines;
    };
    // Tidying trims trailing spaces, form feeds and carriage returns. It drops blank lines at both
    // ends and shrinks each run of inner blank lines to one. countTextLines counts only lines with
    // text, so One\n\nTwo counts 2, and non-ASCII letters survive.
    const Case cases[] = {
        {"Hello  \nworld\n\f", "Hello\nworld", 2},
        {"\n\nOne\n\n\n\nTwo\n\n", "One\n\nTwo", 2},
        {"  \n \f\n", "", 0},
        {"Grüße\r\n", "Grüße", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(tidyRecognizedText(c.raw), c.tidy);
        EXPECT_EQ(countTextLines(tidyRecognizedText(c.raw)), c.lines);
    }
}

// Inside each run, columns where x % 7 is below 2 are ink, so 2 of every 7 pixels across are ink,
// a little like strokes of text.
GrayImage stripes(int width, const std::vector<int>& runs, bool lightOnDark) {
    // Alternating rows of background and ink runs of the given heights, gaps of 5 rows.
    GrayImage image;
    image.width = width;
    const std::uint8_t ground = lightOnDark ? 20 : 240, ink = lightOnDark ? 230 : 30;
    for (int run : runs) {
        for (int i = 0; i < 5; ++i)
            image.pixels.insert(image.pixels.end(), std::size_t(width), ground);
        for (int i = 0; i < run; ++i) {
            for (int x = 0; x < width; ++x) image.pixels.push_back(x % 7 < 2 ? ink : ground);
        }
    }
    for (int i = 0; i < 5; ++i) image.pixels.insert(image.pixels.end(), std::size_t(width), ground);
    // The height follows from the pixels written: 5 ground rows before each run and 5 after the
    // last. For runs 10, 11, 10 and 30 that is 25 + 61 = 86 rows.
    image.height = int(image.pixels.size() / std::size_t(width));
    return image;
}

TEST(TextImage, measuresTheTypicalLineAndEnlargesSmallText) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "light on dark" : "dark on light");
        const GrayImage small = stripes(40, {10, 11, 10, 30}, dark);
        const int threshold = inkThreshold(small);
        EXPECT_EQ(lightOnDark(small, threshold), dark);
        // The typical height comes out as 11: neither the 30-row outlier nor the mean of 15.25
        // moves it.
        EXPECT_EQ(typicalLineHeight(small, threshold), 11);
        const GrayImage prepared = prepareForRecognition(small);
        // Lines of 11 px are brought to 20 px, with a margin of 12 on each side.
        EXPECT_EQ(prepared.width, 73 + 24);
        // 86 × 20 / 11 = 156.4 rounds to 156, plus the 24 rows of margin.
        EXPECT_EQ(prepared.height, int(std::lround(small.height * 20.0 / 11)) + 24);
        // Dark text on a light ground either way.
        EXPECT_GT(prepared.at(0, 0), 200);
    }
    struct Case {
        int height;
        double factor;
    };
    // Heights below 20 are scaled up to 20 (16 → 1.25, 19 → 20/19), with the factor capped at 4
    // for tiny heights (3 and 5 both give 4). Heights of 20 and above keep factor 1, and so does
    // 0.
    for (const Case c : {Case{0, 1}, Case{3, 4}, Case{5, 4}, Case{8, 2.5}, Case{10, 2},
                         Case{16, 1.25}, Case{19, 20.0 / 19}, Case{20, 1}, Case{60, 1}}) {
        SCOPED_TRACE(c.height);
        EXPECT_DOUBLE_EQ(upscaleFactor(c.height), c.factor);
    }
}

}  // namespace
}  // namespace kb::views::capture::ocr
