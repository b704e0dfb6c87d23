/*
 * Converts display, capture and saved-capture records to and from JSON. Each record's field list
 * is written once as a fields template, and both encode and decode walk that list. encode copies
 * fields from a const record and moves them out of a mutable one. decode takes strings out of the
 * JSON it reads and stops at the first bad field. A capture's frame must pass through writeDataUrl
 * before encoding, and wireForm does both steps for deferred answers.
 */
#include "protocol/records.h"

#include <cmath>
#include <concepts>
#include <limits>
#include <string_view>
#include <type_traits>
#include <utility>

#include "codec/data_url.h"

namespace kb {

namespace {

// Lets one fields template take both a const record, for copying, and a mutable one, for moving or
// filling.
template <class R, class Plain>
concept RecordOf = std::same_as<std::remove_const_t<R>, Plain>;

// Each record's wire fields, once and in wire order: the encoder and the decoder both
// walk these lists, so the two sides cannot drift apart.
template <RecordOf<DisplayInfo> R, class Visit>
void fields(R& r, Visit&& visit) {
    visit("index", r.index);
    visit("name", r.name);
    visit("width", r.width);
    visit("height", r.height);
}

template <RecordOf<CaptureResult> R, class Visit>
void fields(R& r, Visit&& visit) {
    visit("displayIndex", r.displayIndex);
    visit("width", r.width);
    visit("height", r.height);
    visit("dataUrl", r.dataUrl);
}

template <RecordOf<SavedCapture> R, class Visit>
void fields(R& r, Visit&& visit) {
    visit("path", r.path);
}

template <class R>
constexpr std::string_view recordName() {
    if constexpr (RecordOf<R, DisplayInfo>)
        return "DisplayInfo";
    else if constexpr (RecordOf<R, CaptureResult>)
        return "CaptureResult";
    else
        return "SavedCapture";
}

// A const record is copied into the value; a mutable one gives up its texts.
template <class R>
json::Value encode(R& record) {
    json::Value::Object members;
    fields(record, [&](std::string_view key, auto& field) {
        if constexpr (std::is_const_v<std::remove_reference_t<decltype(field)>>)
            members.push_back(json::Member{std::string(key), json::Value(field)});
        else
            members.push_back(json::Member{std::string(key), json::Value(std::move(field))});
    });
    return json::Value(std::move(members));
}

// Scans members in order, so with duplicate keys the first one wins. Members not in a record's
// field list are ignored.
json::Value* findMember(json::Value& object, std::string_view key) {
    for (json::Member& m : object.asObject()) {
        if (m.key == key) return &m.value;
    }
    return nullptr;
}

bool readField(json::Value& value, std::string& out) {
    if (!value.isString()) return false;
    out = value.takeString();
    return true;
}

template <std::unsigned_integral T>
bool readField(json::Value& value, T& out) {
    if (!value.isNumber()) return false;
    const double n = value.asNumber();
    // 2^digits is exact as a double; anything below it fits.
    constexpr double kLimit = double(std::numeric_limits<T>::max() / 2 + 1) * 2;
    if (!(n >= 0) || n >= kLimit || std::floor(n) != n) return false;
    out = static_cast<T>(n);
    return true;
}

// A missing member and a member of the wrong type give the same message, which names the record
// and the key.
template <class R>
Result<R> decode(json::Value& value) {
    if (!value.isObject()) return fail(std::string(recordName<R>()) + " is not an object");
    R record;
    std::string error;
    fields(record, [&](std::string_view key, auto& field) {
        if (!error.empty()) return;
        json::Value* member = findMember(value, key);
        if (!member || !readField(*member, field))
            error = std::string(recordName<R>()) + "." + std::string(key) +
                    " is missing or of the wrong type";
    });
    if (!error.empty()) return fail(std::move(error));
    return record;
}

}  // namespace

json::Value toJson(const DisplayInfo& info) {
    return encode(info);
}

json::Value toJson(const std::vector<DisplayInfo>& infos) {
    json::Value::Array array;
    array.reserve(infos.size());
    for (const DisplayInfo& info : infos) array.push_back(toJson(info));
    return json::Value(std::move(array));
}

json::Value toJson(CaptureResult&& result) {
    return encode(result);
}

// Encodes only when no data URL exists yet and a frame is present. On success the frame is dropped
// either way. On failure the function returns before that, and the frame is kept.
Status writeDataUrl(CaptureResult& result) {
    if (result.dataUrl.empty() && result.frame) {
        auto dataUrl = data_url::encodeImage(result.frame->image);
        if (!dataUrl) return std::move(dataUrl).takeError();
        result.dataUrl = std::move(*dataUrl);
    }
    result.frame.reset();
    return {};
}

Result<json::Value> wireForm(CaptureResult&& result) {
    if (Status written = writeDataUrl(result); !written) return std::move(written).takeError();
    return toJson(std::move(result));
}

json::Value toJson(const SavedCapture& saved) {
    return encode(saved);
}

template <>
Result<DisplayInfo> fromJson(json::Value&& value) {
    return decode<DisplayInfo>(value);
}

// The first item that fails decoding fails the whole list.
template <>
Result<std::vector<DisplayInfo>> fromJson(json::Value&& value) {
    if (!value.isArray()) return fail("The display list is not an array");
    std::vector<DisplayInfo> out;
    out.reserve(value.asArray().size());
    for (json::Value& item : value.asArray()) {
        auto info = decode<DisplayInfo>(item);
        if (!info) return std::move(info).takeError();
        out.push_back(std::move(*info));
    }
    return out;
}

// A capture decoded with an empty dataUrl is refused, so a decoded result always carries image
// text.
template <>
Result<CaptureResult> fromJson(json::Value&& value) {
    auto result = decode<CaptureResult>(value);
    if (result && result->dataUrl.empty()) return fail("The capture result has no image");
    return result;
}

template <>
Result<SavedCapture> fromJson(json::Value&& value) {
    return decode<SavedCapture>(value);
}

template <>
Result<std::optional<SavedCapture>> fromJson(json::Value&& value) {
    // A JSON null means no saved capture, not an error.
    if (value.isNull()) return std::optional<SavedCapture>();
    auto saved = decode<SavedCapture>(value);
    if (!saved) return std::move(saved).takeError();
    return std::optional<SavedCapture>(std::move(*saved));
}

}  // namespace kb
