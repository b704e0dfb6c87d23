/*
 * Builds what an analytics event carries. It makes the JSON payload for posted events and the
 * form-encoded query for the image request, and gives the user-agent style text used as os.
 */
#include "views/common/event_payload.h"

#include <QString>
#include <QSysInfo>

#include "kestrelbay/build_config.h"

namespace kb::views {

json::Value eventPayload(const EventSender& sender, std::string_view eventType,
                         const json::Value& metadata) {
    json::Value::Object payload;
    payload.push_back({"installId", sender.installId});
    payload.push_back({"appVersion", sender.appVersion});
    payload.push_back({"os", sender.os});
    payload.push_back({"eventType", std::string(eventType)});
    // metadata comes last and only when not null, so the first four members keep a fixed order.
    if (!metadata.isNull()) payload.push_back({"metadata", metadata});
    return json::Value(std::move(payload));
}

// For example, "a b/é" becomes "a+b%2F%C3%A9": the space becomes "+", and each UTF-8 byte of "é"
// becomes its own escape.
std::string formEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Unsigned, so bytes at or above 0x80 give nibbles 8 to F, not negative indexes into kHex.
        const auto c = static_cast<unsigned char>(ch);
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '*' || c == '-' || c == '.' || c == '_';
        if (kept) {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            // High nibble first, then low, in uppercase hex.
            out += kHex[c >> 4];
            out += kHex[c & 0x0f];
        }
    }
    return out;
}

std::string installImageQuery(const EventSender& sender, std::string_view eventType,
                              std::int64_t nowMs) {
    // The time is all digits and is appended unencoded.
    return "installId=" + formEncode(sender.installId) +
           "&appVersion=" + formEncode(sender.appVersion) + "&os=" + formEncode(sender.os) +
           "&eventType=" + formEncode(eventType) + "&t=" + std::to_string(nowMs);
}

std::string userAgentText() {
    // Shaped like a browser's, e.g. "Kestrelbay/0.4.30 (Debian GNU/Linux 12 (bookworm);
    // linux 6.1.0-18-amd64; x86_64)".
    const QString text =
        QString("%1/%2 (%3; %4 %5; %6)")
            .arg(QString::fromUtf8(config::kProductName.data(),
                                   qsizetype(config::kProductName.size())),
                 QString::fromUtf8(config::kVersion.data(), qsizetype(config::kVersion.size())),
                 QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion(),
                 QSysInfo::currentCpuArchitecture());
    return text.toStdString();
}

}  // namespace kb::views
