#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kb::views::capture::ocr {

// Where Tesseract's language data lives: $TESSDATA_PREFIX when set, else the first of the
// distribution's folders that exists (Debian 12: /usr/share/tesseract-ocr/5/tessdata).
std::string defaultDataFolder();

// The languages with data in `folder` ("eng", "deu", ...), sorted.
std::vector<std::string> installedLanguages(const std::string& folder);

// Tesseract's name of the language of a locale name ("de_DE.UTF-8" -> "deu"); empty when
// unknown.
std::string tesseractLanguageOfLocale(std::string_view locale);

// The languages to recognise: the saved setting ("eng+deu") when there is one, else the
// locale's language when its data is installed, else English.
std::vector<std::string> chooseLanguages(std::string_view setting, std::string_view locale,
                                         const std::vector<std::string>& installed);

// The chosen languages whose data is missing.
std::vector<std::string> missingLanguages(const std::vector<std::string>& chosen,
                                          const std::vector<std::string>& installed);

// "eng+deu", as Tesseract takes them.
std::string joinLanguages(const std::vector<std::string>& languages);
std::vector<std::string> splitLanguages(std::string_view joined);

// The Debian package that brings a language's data: "tesseract-ocr-deu".
std::string debianPackageOf(std::string_view language);

// What the status says after a Copy text.
std::string copiedStatus(int lines);
std::string missingLanguagesStatus(const std::vector<std::string>& missing);
inline constexpr std::string_view kNoTextStatus = "No text found in the selection";
inline constexpr std::string_view kRecognitionCancelledStatus = "Text recognition cancelled";
inline constexpr std::string_view kRecognitionFailedStatus = "Text recognition failed";
inline constexpr std::string_view kTextReaderMissingStatus =
    "Text recognition is not installed with this copy of Kestrelbay";
inline constexpr std::string_view kCopyTextFailedStatus = "Copy text failed";
inline constexpr std::string_view kRecognizingStatus = "Reading text... (Esc stops)";

// Tesseract's text made tidy for the clipboard: no form feeds, no white space at the
// ends of lines, at most one empty line in a row, none at the start or the end.
std::string tidyRecognizedText(std::string_view text);
// Lines that hold something.
int countTextLines(std::string_view text);

}  // namespace kb::views::capture::ocr
