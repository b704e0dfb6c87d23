#include "views/capture/ocr/text_recognizer.h"

#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>

#include "views/capture/ocr/text_languages.h"

namespace kb::views::capture::ocr {

// The loaded engine and the languages it was loaded with.
struct TextRecognizer::Engine {
    tesseract::TessBaseAPI api;
    std::string languages;
    bool loaded = false;
};

TextRecognizer::TextRecognizer(std::string dataFolder)
    : dataFolder_(std::move(dataFolder)), engine_(std::make_unique<Engine>()) {}

TextRecognizer::~TextRecognizer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        cancelled_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
    // A job that never started still hears that it ended.
    if (waiting_) {
        Recognition r;
        r.outcome = Recognition::Outcome::Cancelled;
        waiting_->done(std::move(r));
    }
}

void TextRecognizer::recognize(GrayImage image, std::vector<std::string> languages, Done done) {
    std::optional<Job> replaced;
    {
        std::lock_guard lock(mutex_);
        replaced = std::move(waiting_);
        waiting_ = Job{std::move(image), std::move(languages), std::move(done)};
        cancelled_ = true;  // the one running, if any, makes way
        if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
    }
    wake_.notify_all();
    if (replaced) {
        Recognition r;
        r.outcome = Recognition::Outcome::Cancelled;
        replaced->done(std::move(r));
    }
}

void TextRecognizer::cancel() {
    std::optional<Job> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped = std::move(waiting_);
        waiting_.reset();
        cancelled_ = true;
    }
    if (dropped) {
        Recognition r;
        r.outcome = Recognition::Outcome::Cancelled;
        dropped->done(std::move(r));
    }
}

void TextRecognizer::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || waiting_.has_value(); });
            if (stopping_) return;
            job = std::move(*waiting_);
            waiting_.reset();
            cancelled_ = false;
        }
        Recognition result = recognizeHere(job.image, job.languages, &cancelled_);
        job.done(std::move(result));
    }
}

namespace {
bool shouldCancel(void* flag, int) {
    return static_cast<const std::atomic<bool>*>(flag)->load();
}
}  // namespace

Recognition TextRecognizer::recognizeHere(const GrayImage& image,
                                          const std::vector<std::string>& languages,
                                          const std::atomic<bool>* cancelled) {
    Recognition result;
    const auto isCancelled = [cancelled] { return cancelled && cancelled->load(); };
    const std::vector<std::string> chosen =
        languages.empty() ? std::vector<std::string>{"eng"} : languages;
    result.missing = missingLanguages(chosen, installedLanguages(dataFolder_));
    if (!result.missing.empty()) {
        result.outcome = Recognition::Outcome::MissingLanguages;
        return result;
    }
    if (image.empty()) {
        result.outcome = Recognition::Outcome::NoText;
        return result;
    }
    const GrayImage prepared = prepareForRecognition(image);
    if (isCancelled()) {
        result.outcome = Recognition::Outcome::Cancelled;
        return result;
    }

    Engine& engine = *engine_;
    const std::string wanted = joinLanguages(chosen);
    if (!engine.loaded || engine.languages != wanted) {
        // The engine's parallel loops spin while they wait for one another; on a busy
        // machine that costs several times the work itself, so they run on this thread.
        omp_set_max_active_levels(0);
        engine.api.End();
        engine.loaded = false;
        // The LSTM engine alone: the legacy one needs data the fast models do not carry.
        if (engine.api.Init(dataFolder_.c_str(), wanted.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
            result.message = "Tesseract could not load " + wanted + " from " + dataFolder_;
            return result;
        }
        engine.api.SetVariable("debug_file", "/dev/null");
        // The picture is made dark on light beforehand: no second, inverted reading of
        // lines the engine is unsure of.
        engine.api.SetVariable("tessedit_do_invert", "0");
        engine.loaded = true;
        engine.languages = wanted;
    }
    tesseract::TessBaseAPI& api = engine.api;
    // Screens mix columns, labels and blocks of text: let the page be found.
    api.SetPageSegMode(tesseract::PSM_AUTO);
    api.SetImage(prepared.pixels.data(), prepared.width, prepared.height, 1, prepared.width);
    // Lines are about 30 px after the enlargement: what 10 pt text is at this resolution.
    api.SetSourceResolution(200);

    tesseract::ETEXT_DESC monitor;
    monitor.cancel = shouldCancel;
    monitor.cancel_this = const_cast<std::atomic<bool>*>(cancelled);
    if (!cancelled) monitor.cancel = nullptr;
    const int failed = api.Recognize(&monitor);
    if (isCancelled()) {
        api.Clear();
        result.outcome = Recognition::Outcome::Cancelled;
        return result;
    }
    if (failed != 0) {
        api.Clear();
        result.message = "Tesseract could not read the picture";
        return result;
    }
    std::unique_ptr<char[]> text(api.GetUTF8Text());
    api.Clear();
    result.text = tidyRecognizedText(text ? std::string_view(text.get()) : std::string_view());
    result.lines = countTextLines(result.text);
    result.outcome = result.lines > 0 ? Recognition::Outcome::Text : Recognition::Outcome::NoText;
    if (result.lines == 0) result.text.clear();
    return result;
}

}  // namespace kb::views::capture::ocr
