#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "views/capture/ocr/text_image.h"

namespace kb::views::capture::ocr {

// How a recognition ended.
struct Recognition {
    enum class Outcome { Text, NoText, MissingLanguages, Cancelled, Failed };
    Outcome outcome = Outcome::Failed;
    std::string text;                  // tidy UTF-8, with Outcome::Text
    int lines = 0;                     // lines that hold something
    std::vector<std::string> missing;  // with Outcome::MissingLanguages
    std::string message;               // with Outcome::Failed: what went wrong
    int readers = 1;                   // engines that shared the page
};

// What Copy text asks of a text recogniser: reading off the interface thread, and a stop.
class TextReader {
  public:
    using Done = std::function<void(Recognition)>;
    virtual ~TextReader() = default;

    // Reads the text of `image` in `languages`; `done` runs once, on another thread.
    virtual void recognize(GrayImage image, std::vector<std::string> languages, Done done) = 0;
    // The recognition under way (or waiting) ends soon as Outcome::Cancelled.
    virtual void cancel() = 0;
};

// The text module (kestrelbay-text.so) holds the recogniser with Tesseract and the many
// libraries it brings; the program loads it on the first Copy text, so that a program
// that never reads text never maps them. Its one export makes a reader that reads with
// the languages in `dataFolder`.
inline constexpr const char* kTextModuleFile = "kestrelbay-text.so";
inline constexpr const char* kOpenTextReaderSymbol = "kestrelbay_open_text_reader";
using OpenTextReader = TextReader* (*)(const char* dataFolder);

}  // namespace kb::views::capture::ocr
