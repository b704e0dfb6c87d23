#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "codec/result.h"
#include "views/common/cloud/cloud_client.h"

namespace kb::views::capture {

class CaptureController;

inline constexpr std::string_view kUploadTitle = "Kestrelbay capture";
inline constexpr std::string_view kUploadFailedStatus = "Capture upload failed";

// What the upload action works with; each step is read when the action reaches it.
struct UploadCaptureSteps {
    // Whether the credential store holds a non-empty token now.
    std::function<QCoro::Task<bool>()> tokenSaved;
    // The edited capture as PNG bytes, or the export's failure.
    std::function<Result<QByteArray>()> exportPng;
    // The file's name; each call uses up a number of the file sequence.
    std::function<std::string()> fileName;
    // The service upload; runs the completion step only after a success.
    std::function<QCoro::Task<bool>(cloud::UploadForm, cloud::CloudClient::Completion)> upload;
};

// Where the time of the last upload action went.
struct UploadCaptureTiming {
    std::chrono::microseconds exportPng{0};
    std::chrono::microseconds total{0};
};

// U and the Upload button: exports the capture and uploads it; the capture closes only
// after a successful upload. Nothing is exported without a saved token.
QCoro::Task<> uploadCapture(CaptureController& controller, UploadCaptureSteps steps,
                            UploadCaptureTiming* timing = nullptr);

}  // namespace kb::views::capture
