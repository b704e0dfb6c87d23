#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "views/capture/ocr/text_image.h"
#include "views/capture/ocr/text_languages.h"
#include "views/capture/ocr/text_reader.h"

namespace kb::views::capture::ocr {

// Text recognition with Tesseract on a worker thread of its own, which this object starts
// on first use and stops and joins when it goes. The engine stays loaded between
// recognitions (loading takes longer than reading a screenful), and is loaded again only
// when the languages change. A large page that stands in one column is read by two
// engines at once, each on half its lines. One recognition at a time: a new one cancels
// the one before.
class TextRecognizer final : public TextReader {
  public:
    // `dataFolder`: where the languages' .traineddata files are.
    explicit TextRecognizer(std::string dataFolder = defaultDataFolder());
    ~TextRecognizer() override;
    TextRecognizer(const TextRecognizer&) = delete;
    TextRecognizer& operator=(const TextRecognizer&) = delete;

    // Reads the text of `image` in `languages`; `done` runs once, on the worker thread.
    void recognize(GrayImage image, std::vector<std::string> languages, Done done) override;
    // The recognition under way (or waiting) ends soon as Outcome::Cancelled.
    void cancel() override;

    const std::string& dataFolder() const { return dataFolder_; }

    // The same work on the calling thread, for tests and benchmarks; `cancelled` is
    // polled while recognising.
    Recognition recognizeHere(const GrayImage& image, const std::vector<std::string>& languages,
                              const std::atomic<bool>* cancelled = nullptr);

  private:
    struct Job {
        GrayImage image;
        std::vector<std::string> languages;
        Done done;
    };
    struct Engine;
    void run();
    // Loads `engine` with the languages `wanted` unless it has them; else says why not.
    bool load(Engine& engine, const std::string& wanted, std::string& message);

    std::string dataFolder_;
    std::unique_ptr<Engine> engine_;  // used only by one thread at a time
    std::unique_ptr<Engine> helper_;  // the second reader of a shared page
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Job> waiting_;
    bool stopping_ = false;
    std::atomic<bool> cancelled_{false};
    std::thread worker_;
};

}  // namespace kb::views::capture::ocr
