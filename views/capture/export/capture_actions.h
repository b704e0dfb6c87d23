#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/result.h"
#include "views/capture/capture_command.h"
#include "views/capture/capture_controller.h"
#include "views/capture/ocr/text_reader.h"
#include "views/common/cloud/cloud_client.h"
#include "views/common/guarded_task.h"

namespace kb {
class ShellClient;
}

namespace kb::views::capture {

inline constexpr std::string_view kUploadTitle = "Kestrelbay capture";
inline constexpr std::string_view kUploadFailedStatus = "Capture upload failed";
inline constexpr std::string_view kUploadButtonTitle = "Upload";
inline constexpr std::string_view kUploadNeedsTokenTitle =
    "Add API token in Connection settings first";

// The service side of the upload action, injected by the view that has a cloud client.
struct CaptureUploader {
    // Whether the credential store holds a non-empty token now.
    std::function<QCoro::Task<bool>()> tokenSaved;
    // The service upload; runs the completion step only after a success.
    std::function<QCoro::Task<bool>(cloud::UploadForm, cloud::CloudClient::Completion)> upload;
};

// Where the time of the last upload action went.
struct UploadCaptureTiming {
    std::chrono::microseconds exportPng{0};
    std::chrono::microseconds total{0};
};

// The ways to finish a capture: copy it, save it quickly, save it through the dialog, or
// upload it. Keys and toolbar buttons run them through the controller. Each exports the
// editor as it is when the action starts, runs as one coroutine with the editor marked
// busy, and reports its outcome in the status. The saves always end the capture, an
// upload ends it once the service has it, the copy leaves it open. A cancel meanwhile
// closes the capture at once and the action still completes.
class CaptureActions : public QObject, public ActionRunner {
    Q_OBJECT
  public:
    // Makes the file name of a save or upload when it is needed (it uses up a number).
    using NameMaker = std::function<std::string()>;
    using Exporter = std::function<Result<std::vector<std::uint8_t>>()>;
    // Shows the exported area floating at the area's place on the stage.
    using PinOpener = std::function<void(QImage exported, Rect stageArea)>;
    // The text recognition languages to use now ("eng", "deu" ...).
    using LanguageChoice = std::function<std::vector<std::string>()>;
    // Makes the text reader on the first Copy text; on failure says why in its argument.
    using TextReaderOpener = std::function<std::unique_ptr<ocr::TextReader>(std::string&)>;

    CaptureActions(ShellClient& shell, CaptureController& controller, NameMaker makeName,
                   QObject* parent = nullptr);
    ~CaptureActions() override;

    // Uploads are offered once an uploader is set.
    void setUploader(CaptureUploader uploader);
    // Replaces the export of the editor's state (tests).
    void setExporter(Exporter exporter) { exporter_ = std::move(exporter); }

    // Pins are offered once the face can show them.
    void setPinOpener(PinOpener opener);
    void setLanguageChoice(LanguageChoice choice) { languages_ = std::move(choice); }
    // Replaces the text module's reader (tests).
    void setTextReaderOpener(TextReaderOpener opener) { openReader_ = std::move(opener); }

    bool offers(CaptureAction action) const override;
    void run(CaptureAction action) override;
    bool stop() override;

    GuardedTask copyImage();
    GuardedTask quickSave();
    GuardedTask saveAs();
    GuardedTask upload();
    // Reads the area's text (the captured pixels, without annotations) off the interface
    // thread and copies it; Escape stops it.
    GuardedTask copyText();
    // The exported area as a window that floats above the others; the capture ends.
    GuardedTask pin();

    // The upload button's title: what is missing when no token is saved.
    QCoro::Task<std::string> uploadButtonTitle();

    // The edited capture as PNG bytes, as every action exports it.
    Result<std::vector<std::uint8_t>> exportPng() const;
    const UploadCaptureTiming& lastUploadTiming() const { return uploadTiming_; }

  private:
    enum class Save { Quick, Dialog };
    GuardedTask save(Save kind);
    // A save that failed after the capture closed: the tray says so, and a click on its
    // message offers the kept picture to the save dialog.
    struct KeptCapture {
        std::string dataUrl;
        std::string name;
    };
    GuardedTask reportFailedSave(std::string title, std::string reason, KeptCapture kept);
    GuardedTask saveKept();

    ShellClient& shell_;
    CaptureController& controller_;
    NameMaker makeName_;
    Exporter exporter_;
    CaptureUploader uploader_;
    PinOpener pinOpener_;
    LanguageChoice languages_;
    TextReaderOpener openReader_;
    std::unique_ptr<ocr::TextReader> reader_;
    UploadCaptureTiming uploadTiming_;
    std::optional<KeptCapture> kept_;
    bool savingKept_ = false;
};

}  // namespace kb::views::capture
