#pragma once

#include <memory>
#include <string>

#include "views/capture/ocr/text_reader.h"

namespace kb::views::capture::ocr {

// Loads the text module, once per process, from beside the program (a build tree) or
// from where the package installs it, and makes a reader of it. On failure says why in
// `whyNot`.
std::unique_ptr<TextReader> openTextModule(std::string& whyNot);

}  // namespace kb::views::capture::ocr
