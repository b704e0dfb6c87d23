#pragma once

#include <QByteArray>
#include <string>
#include <string_view>

#include "codec/result.h"

namespace kb::views {
class LocalStore;
}

namespace kb::views::capture {

class CaptureController;

// The selected area (the whole stage without a usable selection) at the capture's own
// resolution with every committed annotation painted on it, as PNG bytes.
Result<QByteArray> exportCapturePng(const CaptureController& controller);

// "kestrelbay_screenshot_2025-03-07_09-05-02_001.png"; uses up a number of the file
// sequence shared by the views.
std::string suggestFileName(LocalStore& store, std::string_view kind, std::string_view extension);

}  // namespace kb::views::capture
