/*
 * Runs TextRecognizer end to end on text drawn by the fixtures. The synchronous recognizeHere is
 * tried over a grid of fonts, sizes, colour schemes and scales, on a 24-line page that may be
 * shared by two readers, on an empty area and with missing language data. The asynchronous
 * recognize is tested with cancel and with its owner being destroyed. Most tests use one
 * recognizer kept in a function-local static and call requireEnglish first, so a machine without
 * English data fails at once.
 */
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QStringList>
#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include "ocr_fixtures.h"
#include "views/capture/ocr/text_languages.h"
#include "views/capture/ocr/text_recognizer.h"

namespace kb::views::capture::ocr {
namespace {

using testing::characterAccuracy;
using testing::grayOf;
using testing::renderText;

const std::vector<QString> kLines = {
    QStringLiteral("The quick brown fox jumps over the lazy dog."),
    QStringLiteral("Invoice 2048: pay $37.50 by 14 March, ref KB-9."),
};

std::string expectedText() {
    return kLines[0].toStdString() + "\n" + kLines[1].toStdString();
}

// The static is built on first use, and every later call returns the same instance.
TextRecognizer& recognizer() {
    static TextRecognizer shared;
    return shared;
}

// This fails rather than skips, so a machine without the English data reports an error instead of
// a pass.
void requireEnglish() {
    if (missingLanguages({"eng"}, installedLanguages(recognizer().dataFolder())).size() != 0)
        GTEST_FAIL() << "English recognition data is missing (Debian package tesseract-ocr-eng)";
}

struct Fixture {
    const char* family;
    int pixelSize;
    bool lightOnDark;
    double scale;
};

TEST(TextRecognition, readsOurOwnScreenTextAtLeast98PercentRight) {
    requireEnglish();
    std::vector<Fixture> fixtures;
    // 2 families × 3 sizes × 2 colour schemes × 2 scales gives 24 fixtures.
    for (const char* family : {"DejaVu Sans", "Liberation Serif"})
        for (int size : {11, 14, 20})
            for (bool dark : {false, true})
                for (double scale : {1.0, 2.0}) fixtures.push_back({family, size, dark, scale});
    for (const Fixture& f : fixtures) {
        // Without this check a missing family could be silently replaced, and the score would
        // measure some other face.
        ASSERT_TRUE(QFontDatabase::families().contains(QString::fromLatin1(f.family)))
            << f.family << " is not installed";
        const std::string name = std::string(f.family) + " " + std::to_string(f.pixelSize) +
                                 " px, " + (f.lightOnDark ? "light on dark" : "dark on light") +
                                 ", scale " + std::to_string(int(f.scale));
        SCOPED_TRACE(name);
        const QImage image =
            renderText(kLines, QString::fromLatin1(f.family), f.pixelSize, f.scale, f.lightOnDark);
        // recognizeHere returns its Recognition directly, unlike recognize, which reports through
        // a callback.
        const Recognition r = recognizer().recognizeHere(grayOf(image), {"eng"});
        // An ASSERT inside the loop ends the whole test, so later fixtures are not tried after a
        // failed outcome.
        ASSERT_EQ(r.outcome, Recognition::Outcome::Text) << r.message;
        const double accuracy = characterAccuracy(expectedText(), r.text);
        // Each score is printed, passing or not, so the spread across fixtures shows in the test
        // log.
        std::printf("%-46s %6.2f %%\n", name.c_str(), accuracy * 100);
        EXPECT_GE(accuracy, 0.98) << "read: " << r.text;
        EXPECT_EQ(r.lines, 2) << r.text;
    }
}

// A large page in one column is read by two engines, each taking half its lines: the
// text still comes out whole and in the page's order.
TEST(TextRecognition, aPageSharedByTwoEnginesKeepsEveryLineInOrder) {
    requireEnglish();
    // Words of varied lengths, so no run of spaces lines up down the page like a gutter.
    const QStringList sentences = {
        QStringLiteral("was paid on 14 March by the quick brown fox."),
        QStringLiteral("shows how far the lazy dog can jump in a day."),
        QStringLiteral("lists every invoice with its sum and its date."),
    };
    std::vector<QString> lines;
    std::string expected;
    for (int i = 1; i <= 24; ++i) {
        lines.push_back(QStringLiteral("Line %1 %2")
                            .arg(i, 2, 10, QLatin1Char('0'))
                            .arg(sentences[i % sentences.size()]));
        expected += (i > 1 ? "\n" : "") + lines.back().toStdString();
    }
    // At size 14 the step is 21, so the page is 24 × 21 + 14 = 518 logical pixels tall and a fixed
    // 560 wide.
    const QImage image = renderText(lines, QStringLiteral("DejaVu Sans"), 14, 1.0, false, 560);
    const Recognition r = recognizer().recognizeHere(grayOf(image), {"eng"});
    ASSERT_EQ(r.outcome, Recognition::Outcome::Text) << r.message;
    // Two readers are expected only when the machine reports more than one hardware thread.
    if (std::thread::hardware_concurrency() > 1) EXPECT_EQ(r.readers, 2);
    EXPECT_EQ(r.lines, 24) << r.text;
    EXPECT_GE(characterAccuracy(expected, r.text), 0.98) << "read: " << r.text;
    // Each line where the page has it, known by its number and the word after it.
    std::size_t at = 0;
    for (int i = 1; i <= 24; ++i) {
        const std::string number = QStringLiteral("%1 %2")
                                       .arg(i, 2, 10, QLatin1Char('0'))
                                       .arg(sentences[i % sentences.size()].section(' ', 0, 0))
                                       .toStdString();
        // Each search starts where the previous line was found, so a line read out of its place is
        // not found after the one before it.
        const std::size_t found = r.text.find(number, at);
        ASSERT_NE(found, std::string::npos) << number << " missing or out of order in: " << r.text;
        at = found;
    }
}

// With no lines, renderText yields plain background. Both colour schemes must come back as NoText
// with empty text.
TEST(TextRecognition, findsNoTextInAnEmptyArea) {
    requireEnglish();
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const QImage empty = renderText({}, "DejaVu Sans", 14, 1, dark, 300);
        const Recognition r = recognizer().recognizeHere(grayOf(empty), {"eng"});
        EXPECT_EQ(r.outcome, Recognition::Outcome::NoText) << r.text;
        EXPECT_TRUE(r.text.empty());
    }
}

TEST(TextRecognition, namesTheMissingLanguagesAndTheirPackages) {
    // The folder is named by the process id, so parallel runs do not share it, and it is created
    // empty, so it holds no language data.
    const std::filesystem::path empty =
        std::filesystem::temp_directory_path() / ("kb-tessdata-" + std::to_string(::getpid()));
    std::filesystem::create_directories(empty);
    TextRecognizer noData(empty.string());
    const QImage image = renderText(kLines, "DejaVu Sans", 14, 1, false);
    const Recognition none = noData.recognizeHere(grayOf(image), {"eng"});
    EXPECT_EQ(none.outcome, Recognition::Outcome::MissingLanguages);
    EXPECT_EQ(none.missing, std::vector<std::string>{"eng"});
    EXPECT_EQ(missingLanguagesStatus(none.missing),
              "No text recognition data for eng: install the Debian package tesseract-ocr-eng");

    // With real data only the unknown code is reported; eng is installed and is left out of
    // missing.
    const Recognition other = recognizer().recognizeHere(grayOf(image), {"eng", "xqz"});
    EXPECT_EQ(other.outcome, Recognition::Outcome::MissingLanguages);
    EXPECT_EQ(other.missing, std::vector<std::string>{"xqz"});
    std::filesystem::remove_all(empty);
}

// The first request is cancelled before it can finish. The request queued after cancel must still
// complete with text, so cancel affects only the work already given.
TEST(TextRecognition, aCancelledRecognitionEndsAsCancelledOnTheWorker) {
    requireEnglish();
    TextRecognizer worker(recognizer().dataFolder());
    const QImage image = renderText(kLines, "DejaVu Sans", 14, 1, false);
    std::promise<Recognition> first, second;
    // The callbacks fulfil promises, so the test thread can block until each result arrives.
    worker.recognize(grayOf(image), {"eng"}, [&](Recognition r) { first.set_value(std::move(r)); });
    worker.cancel();
    worker.recognize(grayOf(image), {"eng"},
                     [&](Recognition r) { second.set_value(std::move(r)); });
    EXPECT_EQ(first.get_future().get().outcome, Recognition::Outcome::Cancelled);
    const Recognition read = second.get_future().get();
    EXPECT_EQ(read.outcome, Recognition::Outcome::Text);
    EXPECT_GE(characterAccuracy(expectedText(), read.text), 0.98) << read.text;
}

// The worker is destroyed at the end of the block while its request may still be queued or
// running. The callback must still fire, with Cancelled or Text depending on timing, or get()
// would wait forever.
TEST(TextRecognition, aRecognizerGoingAwayEndsItsWaitingWork) {
    requireEnglish();
    std::promise<Recognition> done;
    {
        TextRecognizer worker(recognizer().dataFolder());
        const QImage image = renderText(kLines, "DejaVu Sans", 20, 2, false);
        worker.recognize(grayOf(image), {"eng"},
                         [&](Recognition r) { done.set_value(std::move(r)); });
    }
    const auto outcome = done.get_future().get().outcome;
    EXPECT_TRUE(outcome == Recognition::Outcome::Cancelled ||
                outcome == Recognition::Outcome::Text);
}

}  // namespace
}  // namespace kb::views::capture::ocr
