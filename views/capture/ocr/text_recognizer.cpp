#include "views/capture/ocr/text_recognizer.h"

#include <dlfcn.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>

#include "views/capture/ocr/page_cut.h"
#include "views/capture/ocr/text_languages.h"

namespace kb::views::capture::ocr {

// The loaded engine and the languages it was loaded with.
struct TextRecognizer::Engine {
    tesseract::TessBaseAPI api;
    std::string languages;
    bool loaded = false;
};

TextRecognizer::TextRecognizer(std::string dataFolder)
    : dataFolder_(std::move(dataFolder)),
      engine_(std::make_unique<Engine>()),
      helper_(std::make_unique<Engine>()) {}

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
// The engine's parallel loops spin while they wait for one another; on a busy machine
// that costs several times the work itself, so they run on the calling thread. The
// OpenMP runtime is the one Tesseract was built with, found by name, if it has one.
void runEngineLoopsOnThisThread() {
    using SetLevels = void (*)(int);
    if (auto set = reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels")))
        set(0);
}

bool shouldCancel(void* flag, int) {
    return static_cast<const std::atomic<bool>*>(flag)->load();
}

// Below this many pixels (about 600 x 400 before enlargement) one engine reads the
// page sooner than laying it out first and sharing it would.
constexpr std::size_t kWorthSharing = 500'000;

// Screens mix columns, labels and blocks of text: the engine finds the page's layout.
void showPicture(tesseract::TessBaseAPI& api, const GrayImage& prepared) {
    api.SetPageSegMode(tesseract::PSM_AUTO);
    api.SetImage(prepared.pixels.data(), prepared.width, prepared.height, 1, prepared.width);
    // Lines are about 30 px after the enlargement: what 10 pt text is at this resolution.
    api.SetSourceResolution(200);
}

// The layout the engine finds on the picture it was shown; it keeps it for reading.
PageLayout analyseLayout(tesseract::TessBaseAPI& api) {
    PageLayout page;
    std::unique_ptr<tesseract::PageIterator> it(api.AnalyseLayout());
    if (!it) return page;
    bool inTextBlock = false;
    do {
        if (it->IsAtBeginningOf(tesseract::RIL_BLOCK)) {
            inTextBlock = PTIsTextType(it->BlockType());
            TextBox block;
            if (inTextBlock && it->BoundingBox(tesseract::RIL_BLOCK, &block.left, &block.top,
                                               &block.right, &block.bottom))
                page.blocks.push_back(block);
        }
        TextBox line;
        if (inTextBlock && !page.blocks.empty() &&
            it->BoundingBox(tesseract::RIL_TEXTLINE, &line.left, &line.top, &line.right,
                            &line.bottom))
            page.lines.push_back({line, int(page.blocks.size()) - 1});
    } while (it->Next(tesseract::RIL_TEXTLINE));
    return page;
}

struct PartReading {
    bool failed = false;
    std::string text;
};

// Reads what the engine was shown, then forgets it.
PartReading readPart(tesseract::TessBaseAPI& api, const std::atomic<bool>* cancelled) {
    runEngineLoopsOnThisThread();
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = cancelled ? shouldCancel : nullptr;
    monitor.cancel_this = const_cast<std::atomic<bool>*>(cancelled);
    PartReading part;
    part.failed = api.Recognize(&monitor) != 0;
    if (!part.failed && !(cancelled && cancelled->load())) {
        std::unique_ptr<char[]> text(api.GetUTF8Text());
        if (text) part.text = text.get();
    }
    api.Clear();
    return part;
}

// Shows the engine the rows [top, bottom) of the picture as a picture of their own (the
// engine's own rectangle setting reads the wrong rows in Tesseract 5.3).
void showRows(tesseract::TessBaseAPI& api, const GrayImage& prepared, int top, int bottom) {
    api.SetPageSegMode(tesseract::PSM_AUTO);
    api.SetImage(prepared.pixels.data() + std::size_t(top) * std::size_t(prepared.width),
                 prepared.width, bottom - top, 1, prepared.width);
    api.SetSourceResolution(200);
}

// The halves' texts as one: lines of one block go on; two blocks keep a blank line.
std::string joinHalves(std::string upper, const std::string& lower, bool insideBlock) {
    while (!upper.empty() && (upper.back() == '\n' || upper.back() == ' ')) upper.pop_back();
    return upper + (insideBlock ? "\n" : "\n\n") + lower;
}
}  // namespace

bool TextRecognizer::load(Engine& engine, const std::string& wanted, std::string& message) {
    if (engine.loaded && engine.languages == wanted) return true;
    runEngineLoopsOnThisThread();
    engine.api.End();
    engine.loaded = false;
    // The LSTM engine alone: the legacy one needs data the fast models do not carry.
    if (engine.api.Init(dataFolder_.c_str(), wanted.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
        message = "Tesseract could not load " + wanted + " from " + dataFolder_;
        return false;
    }
    engine.api.SetVariable("debug_file", "/dev/null");
    // The picture is made dark on light beforehand: no second, inverted reading of lines
    // the engine is unsure of.
    engine.api.SetVariable("tessedit_do_invert", "0");
    engine.loaded = true;
    engine.languages = wanted;
    return true;
}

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
    const std::string wanted = joinLanguages(chosen);
    if (!load(*engine_, wanted, result.message)) return result;
    tesseract::TessBaseAPI& api = engine_->api;
    showPicture(api, prepared);

    // A large page is laid out first; when it can be cut across between two lines
    // without changing its reading order, a second engine reads the lower half meanwhile.
    std::optional<PageCut> cut;
    const bool sharing = std::thread::hardware_concurrency() > 1 &&
                         prepared.pixels.size() >= kWorthSharing && !isCancelled();
    if (sharing) cut = halvingCut(analyseLayout(api));
    std::string helperTrouble;  // without a second engine one reads it all
    if (cut && !load(*helper_, wanted, helperTrouble)) cut.reset();
    std::string text;
    bool failed = false;
    if (!cut) {
        // The whole page, laid out already when that was looked at.
        PartReading whole = readPart(api, cancelled);
        failed = whole.failed;
        text = std::move(whole.text);
    } else {
        PartReading lower;
        showRows(helper_->api, prepared, cut->y, prepared.height);
        std::thread reader([&] { lower = readPart(helper_->api, cancelled); });
        showRows(api, prepared, 0, cut->y);
        PartReading upper = readPart(api, cancelled);
        reader.join();
        failed = upper.failed || lower.failed;
        result.readers = 2;
        text = joinHalves(std::move(upper.text), lower.text, cut->insideBlock);
    }
    if (isCancelled()) {
        result.outcome = Recognition::Outcome::Cancelled;
        return result;
    }
    if (failed) {
        result.message = "Tesseract could not read the picture";
        return result;
    }
    result.text = tidyRecognizedText(text);
    result.lines = countTextLines(result.text);
    result.outcome = result.lines > 0 ? Recognition::Outcome::Text : Recognition::Outcome::NoText;
    if (result.lines == 0) result.text.clear();
    return result;
}

}  // namespace kb::views::capture::ocr
