#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/image.h"
#include "codec/json.h"
#include "codec/result.h"

// The records that cross between the views and the shell, each defined once with its
// wire form. Qt-free: the services fill them in and the shell client reads them back.

namespace kb {

// One display as list_displays reports it.
struct DisplayInfo {
    std::uint64_t index = 0;
    std::string name;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const DisplayInfo&) const = default;
};

// The answer of capture_display. Members that are not on the wire may be added: only
// the ones its field list in records.cpp names are encoded and decoded.
struct CaptureResult {
    std::uint64_t displayIndex = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string dataUrl;  // a PNG data URL; made from `frame` only when needed
    // Inside the process the captured pixels travel as they are (never on the wire).
    std::optional<CapturedFrame> frame{};
};

// Makes the PNG data URL from the frame when the result has none yet, and lets go of
// the frame: the form in which a JSON caller gets the capture. Fails with the
// encoder's message.
Status writeDataUrl(CaptureResult& result);

// The answer of both save commands: the full path of the file written.
struct SavedCapture {
    std::string path;
    bool operator==(const SavedCapture&) const = default;
};

// JSON objects with each record's own key order.
json::Value toJson(const DisplayInfo& info);
json::Value toJson(const std::vector<DisplayInfo>& infos);
json::Value toJson(CaptureResult&& result);  // moves the data URL into the value
// The full wire form of a result kept in its in-process form (see DeferredRecord).
Result<json::Value> wireForm(CaptureResult&& result);
json::Value toJson(const SavedCapture& saved);

// Reads a record back: every field must be present with its type (counts are
// non-negative integers in range); other keys are ignored. Texts are moved out of
// `value`. A null optional SavedCapture is none (a cancelled save dialog).
template <class Record>
Result<Record> fromJson(json::Value&& value);
template <>
Result<DisplayInfo> fromJson(json::Value&& value);
template <>
Result<std::vector<DisplayInfo>> fromJson(json::Value&& value);
template <>
Result<CaptureResult> fromJson(json::Value&& value);
template <>
Result<SavedCapture> fromJson(json::Value&& value);
template <>
Result<std::optional<SavedCapture>> fromJson(json::Value&& value);

}  // namespace kb
