#include "views/common/base_url.h"

#include <QUrl>
#include <algorithm>

#include "kestrelbay/build_config.h"

namespace kb::views {

namespace {

bool endsWithApi(std::string_view text) {
    if (text.size() < 4) return false;
    std::string_view tail = text.substr(text.size() - 4);
    return tail[0] == '/' && (tail[1] | 0x20) == 'a' && (tail[2] | 0x20) == 'p' &&
           (tail[3] | 0x20) == 'i';
}

bool isServiceWebHost(const QString& host) {
    const std::string lower = host.toLower().toStdString();
    return std::any_of(config::kWebHosts.begin(), config::kWebHosts.end(),
                       [&](std::string_view web) { return lower == web; });
}

}  // namespace

std::string defaultServiceBaseUrl() {
    return std::string(config::kDefaultServiceUrl);
}

std::string normaliseBaseUrl(std::string_view text) {
    // Unicode white space around the text goes too.
    const std::string kept =
        QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed().toStdString();
    std::string_view base = kept;
    if (base.empty()) return defaultServiceBaseUrl();
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    // Once only: slashes in front of "/api" stay.
    if (endsWithApi(base)) base.remove_suffix(4);

    // A base needs a scheme and a host: "example.com:8080" is a host without a scheme,
    // not a URL of the scheme "example.com".
    const QUrl url(QString::fromUtf8(base.data(), qsizetype(base.size())), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return defaultServiceBaseUrl();
    if (isServiceWebHost(url.host())) return defaultServiceBaseUrl();
    return std::string(base);
}

bool isReplacedBaseUrl(std::string_view normalised) {
    return std::any_of(config::kReplacedServiceBases.begin(), config::kReplacedServiceBases.end(),
                       [&](std::string_view replaced) { return normalised == replaced; });
}

}  // namespace kb::views
