// The text module's one export: Tesseract's recogniser behind the reader interface the
// program knows.
#include "views/capture/ocr/text_recognizer.h"

extern "C" __attribute__((visibility("default"))) kb::views::capture::ocr::TextReader*
kestrelbay_open_text_reader(const char* dataFolder) {
    using kb::views::capture::ocr::TextRecognizer;
    return new TextRecognizer(dataFolder ? std::string(dataFolder)
                                         : kb::views::capture::ocr::defaultDataFolder());
}
